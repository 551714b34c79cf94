#pragma once
// The HTTP plug-in (libcurl): the front end's fetch. A request runs on its own
// worker thread; answers are given when their part of the response arrives,
// so no thread of the shell waits on the network.
//
// Commands ("plugin:http|<command>"):
//   fetch: raw bytes (the request body; ignored for GET and HEAD); headers
//     x-method (default "GET"), x-url (percent-encoded), x-headers
//     (percent-encoded JSON list of [name, value] pairs) -> {rid}
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value]...]}
//     once the response head is in (the final one, redirects followed)
//   fetch_read_body {rid} -> raw bytes: the whole body, once complete
//   fetch_cancel {rid} -> null: aborts the request; waiting answers fail
//   fetch_cancel_body {rid} -> null: drops the response and its body
//
// Errors: "url not allowed on the configured scope: <url>" (the URL must match
// the command's scope after normalisation); "invalid url <url>";
// "header <name> has an invalid name or value"; "argument x-headers must be a
// JSON list of [name, value] pairs"; "no request with rid <n>";
// "Request cancelled"; "error sending request for url (<url>): <reason>".
namespace quilo::shell {

void register_http_plugin();

}  // namespace quilo::shell
