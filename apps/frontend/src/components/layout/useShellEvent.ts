// Listens to a shell event while the component is mounted.
import { useEffect, useRef } from "react";
import { listen, type ShellEvent } from "../../lib/shell";

export function useShellEvent<T>(event: string, handler: (event: ShellEvent<T>) => void) {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let unlisten: (() => Promise<void>) | null = null;
    let unmounted = false;
    listen<T>(event, (message) => latest.current(message)).then(
      (stop) => {
        if (unmounted) void stop().catch(() => {});
        else unlisten = stop;
      },
      () => {},
    );
    return () => {
      unmounted = true;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [event]);
}
