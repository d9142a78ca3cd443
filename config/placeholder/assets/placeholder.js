// The build's own page, shown until the interface has been built: it proves the window, the
// policy and the command bridge work end to end.
const root = document.getElementById("root");
const heading = document.createElement("h1");
heading.textContent = "Vellora";
const note = document.createElement("p");
note.textContent = "The interface has not been built; this is the build's placeholder page.";
const status = document.createElement("pre");
status.id = "settings";
root.append(heading, note, status);

window.__VELLORA_IPC__
  .invoke("get_settings")
  .then((settings) => {
    status.textContent = "Settings: " + JSON.stringify(settings, null, 2);
  })
  .catch((error) => {
    status.textContent = "Settings failed: " + String(error);
  });
