#include "support/unattended_runs.h"

std::string MakeEncryptedSelfExtractor(SfxWorkspace& w) {
  w.Put("content/a.txt", ToBytesOf("alpha\n"));
  w.Put("content/sub/b.txt", ToBytesOf("beta\n"));
  w.Shell("cd content && zip -q -e -P secret ../enc.zip a.txt sub sub/b.txt");
  w.Put("password", ToBytesOf("secret\n"));
  return w.Make("enc.zip", "--folder unpacked", "enc-sfx");
}

std::vector<std::string> EncryptedFiles() { return {"a.txt", "sub/b.txt"}; }

std::vector<UnattendedRun> UnattendedRuns(Seat seat, const SfxWorkspace& w) {
  const std::string folder = w.Path("t"), noPassword = "stowly-sfx: Kein Kennwort angegeben\n";
  std::vector<UnattendedRun> runs;
  for (const std::string& form : {"--target '" + folder + "'", "/AUTO '" + folder + "'", std::string("--test")})
    for (bool quiet : {false, true})
      for (bool password : {true, false}) {
        UnattendedRun r{form, quiet, password, 0, "", "", false, false};
        if (quiet) r.arguments = "--quiet " + r.arguments;
        if (password) r.arguments = "--password-file password " + r.arguments;
        bool testing = form == "--test";
        std::string summary = testing ? "3 Einträge geprüft: alle unversehrt" : "2 Dateien erfolgreich mit Unzip entpackt: " + folder;
        if (!password && (testing || seat == Seat::Headless)) {
          r.exitCode = 2;  // nobody can give it: said on standard error, quiet or not, nothing written
          r.err = noPassword;
        } else if (!password) {
          r.exitCode = 1;  // the person cancels the password dialog
          r.passwordAsked = true;
        } else {
          r.filesWritten = !testing;
          // A log's summary goes with the errors where nothing else shows; a terminal keeps it
          // on the screen; a test writes its own on standard output.
          if (!quiet && seat == Seat::Headless && !testing) r.err = summary + "\n";
          if (!quiet && (testing || seat == Seat::Terminal)) r.stays = summary;
        }
        runs.push_back(r);
      }
  return runs;
}
