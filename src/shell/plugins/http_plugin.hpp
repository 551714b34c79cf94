#pragma once
// The HTTP plug-in (libcurl): the front end's fetch. A request runs on its own
// worker thread; answers are given when their part of the response arrives,
// so no thread of the shell waits on the network.
//
// Commands ("plugin:http|<command>"):
//   fetch: raw bytes (the request body; ignored for GET and HEAD); headers
//     x-method (default "GET"), x-url (percent-encoded), x-headers
//     (percent-encoded JSON list of [name, value] pairs), x-max-body (a lower
//     body limit for this request, in bytes; optional) -> {rid}
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value]...]}
//     once the response head is in (the final one, redirects followed: up to
//     20 hops, each tested against the scope; see http_redirect.hpp for the
//     method, body and header rules)
//   fetch_read_body {rid} -> raw bytes: the whole body, once complete. Bodies
//     are limited to 67,108,864 bytes (64 MiB), or to the request's
//     x-max-body: a larger one, announced or received, fails the request
//     without being read further.
//   fetch_cancel {rid} -> null: aborts the request; waiting answers fail
//   fetch_cancel_body {rid} -> null: drops the response and its body
//
// Errors: "url not allowed on the configured scope: <url>" (the URL must match
// the command's scope after normalisation); "invalid url <url>";
// "header <name> has an invalid name or value"; "argument x-headers must be a
// JSON list of [name, value] pairs"; "no request with rid <n>";
// "argument x-max-body must be a number of bytes from 1 to 67108864";
// "Request cancelled"; "error sending request for url (<url>): <reason>", the
// reason being "the response body is larger than <limit> bytes", "too many
// redirects (20)" or curl's own; a redirect to a URL outside the scope fails
// with "url not allowed on the configured scope: <url>".
//
// stop_http_transfers(limit) -> whether every transfer ended in time: cancels
// every transfer in flight and waits up to `limit` for their threads to end;
// later fetches fail with "the HTTP client
// has stopped". The app calls it once its loop is over: a transfer still
// inside libcurl while the process exits would use the TLS library after its
// teardown.
#include <chrono>

namespace quilo::shell {

void register_http_plugin();
bool stop_http_transfers(std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace quilo::shell
