// An automation client for Wine's script host:
//   cscript //nologo client.js CREATED RELEASE
// Creates a Kartownik.Application object, makes the file CREATED, holds the
// object until the file RELEASE exists, then lets go. Prints "created" and "released" (ASCII: the host
// writes in the OEM code page); an error ends it with a status of its own,
// since the host reports nothing for an uncaught one.
var created = WScript.Arguments(0);
var release = WScript.Arguments(1);
var files = new ActiveXObject("Scripting.FileSystemObject");
var app = null;
try {
  app = new ActiveXObject("Kartownik.Application");
} catch (e) {
  WScript.Echo("cannot create the object: " + e.message);
  WScript.Quit(3);
}
files.CreateTextFile(created, true).Close();
WScript.Echo("created");
// WScript.Sleep is not there in this host: wait by looking.
var since = new Date().getTime();
while (!files.FileExists(release)) {
  if (new Date().getTime() - since > 60000) {
    WScript.Echo("no release");
    WScript.Quit(4);
  }
}
app = null;
CollectGarbage();
WScript.Echo("released");
WScript.Quit(0);
