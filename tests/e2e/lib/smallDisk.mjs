// A small file system of its own for a project folder (a tmpfs, mounted by the test, which runs
// as root), so that filling it is a real full disk and mounting it again read-only a real
// read-only one.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, rmSync, statfsSync, writeSync } from "node:fs";
import { join } from "node:path";

/** Mounts a tmpfs of `size` (as mount(8) reads it: "1m") at `folder`, made first. */
export function mountSmallDisk(folder, size = "1m") {
  mkdirSync(folder, { recursive: true });
  execFileSync("mount", ["-t", "tmpfs", "-o", `size=${size},mode=0755`, "tmpfs", folder]);
  const filler = join(folder, "filler.bin");
  /** Adds blocks of `blockSize` bytes to one file until `enough()` or the disk is full. */
  const fill = (blockSize, enough) => {
    const fd = openSync(filler, "a");
    try {
      const block = Buffer.alloc(blockSize, 1);
      while (!enough()) writeSync(fd, block);
    } catch (full) {
      assert.equal(full.code, "ENOSPC");
    } finally {
      closeSync(fd);
    }
  };
  return {
    /** Fills the disk to its last byte with one file. */
    fillUp() {
      fill(4096, () => false);
    },
    /** Fills the disk with one file until only `room` bytes (rounded to its blocks) are left. */
    fillLeaving(room) {
      rmSync(filler, { force: true });
      const { bavail, bsize } = statfsSync(folder);
      const blocks = Math.floor((bavail * bsize - room) / bsize);
      let written = 0;
      fill(bsize, () => written++ >= blocks);
    },
    /** Takes the filling away. */
    makeRoom() {
      rmSync(filler, { force: true });
    },
    readOnly() {
      execFileSync("mount", ["-o", "remount,ro", folder]);
    },
    writable() {
      execFileSync("mount", ["-o", "remount,rw", folder]);
    },
    unmount() {
      execFileSync("umount", ["--lazy", folder]);
    },
  };
}
