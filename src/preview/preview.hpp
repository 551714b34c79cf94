#pragma once
// Local previews of a web project with its development server.
//
// preview_start(path, kind, store, events) -> null once the run is registered
//   and its worker started; progress arrives on `events` as text messages,
//   each a JSON object (keys in byte order):
//     {"step":"install"|"dev","type":"step"}
//     {"text":<line>,"type":"line"}
//     {"type":"url","url":<local address>}     at most once per run
//     {"code":<n|null>,["step":"install",]["stopped":<bool>,]"type":"exit"}  last
//   kind "node": `npm|pnpm|yarn|bun install` when node_modules is missing, then
//   `<manager> run dev`; kind "shopify": `shopify theme dev --store <store>`.
//   Errors: the project folder's ("progetto non valido: ..."),
//   "anteprima non prevista: " + kind,
//   "serve il dominio .myshopify.com del negozio",
//   "il progetto non ha ancora un package.json: fai partire prima il build",
//   "l'anteprima è già avviata".
// preview_stop(path) -> null; stops that path's run (nothing to stop is fine).
#include <optional>
#include <string>

#include "common/result.hpp"
#include "shell/event_channel.hpp"

namespace quilo::preview {

Result<void> preview_start(const std::string& path, const std::string& kind,
                           const std::optional<std::string>& store, shell::TextChannel events);
Result<void> preview_stop(const std::string& path);

}  // namespace quilo::preview
