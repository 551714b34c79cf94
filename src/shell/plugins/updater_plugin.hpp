#pragma once
// The updater plug-in: checks the release host's manifest, downloads the new
// executable with progress, verifies its minisign signature with the release
// key, and installs it by writing it beside the running executable and
// renaming it over (atomic). The front end then restarts through the process
// plug-in. Anything unsigned or mis-signed is refused and the installed
// executable is left as it was.
//
// Manifest (JSON at the endpoint; "{{target}}", "{{arch}}" and
// "{{current_version}}" in the endpoint are replaced; status 204 means no
// update):
//   {"version": "0.0.54", "notes": "text", "pub_date": "2026-12-01T09:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of the .minisig file>"}}}
// The package at `url` is the executable itself.
//
// Commands ("plugin:updater|<command>"):
//   check -> null (current) or {version, currentVersion, date, body}
//   download_and_install {onEvent: "__CHANNEL__:<n>"} -> null once installed;
//     the channel gets {"event": "Started", "data": {"contentLength": n}} (no
//     contentLength when the host announced none),
//     {"event": "Progress", "data": {"chunkLength": n}} ..., {"event": "Finished"}
//
// Errors: "the update check failed: <reason>"; "the update manifest answered
// status <n>"; "the update manifest is not valid JSON"; "the update manifest has
// no valid version"; "the update manifest has no entry for linux-x86_64";
// "the update for linux-x86_64 is not signed"; "the update's signature cannot
// be read: <reason>"; "no update to install: check for one first";
// "the update download failed: <reason>"; "the update download answered status <n>";
// "the update's signature is not valid: <reason>";
// "cannot install the update beside <path>: <reason>".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "minisign/minisign.hpp"

namespace quilo::shell {

struct UpdaterConfig {
  std::string endpoint;              // the manifest's URL
  std::string public_key;            // the release key setting: base64 of the minisign key file
  std::string current_version;       // this build's version
  std::filesystem::path executable;  // the installed executable; empty: this process's
};

// Fails when the release key cannot be read (start-up then stops).
Result<void> register_updater_plugin(UpdaterConfig config);

// What a manifest newer than this build offers for linux-x86_64.
struct UpdateOffer {
  std::string version;
  std::string url;  // http:// or https://
  minisign::Signature signature;
  std::string date;   // "pub_date", empty when absent
  std::string notes;  // "notes", empty when absent
};

// Reads a manifest's text (the body of a 200 answer): nullopt when it offers
// nothing newer than `current_version`, else the offer; the manifest errors
// above otherwise.
Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view text,
                                                        std::string_view current_version);

// Compares dotted versions ("0.0.54", "1.2.3-beta.1", a leading "v" allowed):
// negative, zero or positive as `a` is older, equal or newer; nullopt when
// either is not a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace quilo::shell
