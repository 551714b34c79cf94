// Claude Code in the screens: the client of the runner's commands, the stream
// parser, the MCP server helpers, the check of the user's own Claude Code and
// the run log. The builder, site review, connected tools and the archive use it.
export { claudeClient, newClaudeClient, type ClaudeClient, type ClaudeListener } from './client';
export { parseStreamLine, toolTarget, baseName } from './stream';
export { MCP_MATCHERS, pickMcpServer, mcpToolName, type McpKind } from './mcp';
export { claudeCheckStore, ClaudeCheckStore, type ClaudeMissing } from './check.svelte';
export { FrameList, RunEvents } from './run-events.svelte';
export { default as ClaudeCheckCard } from './ClaudeCheckCard.svelte';
export { default as ClaudeRunLog } from './ClaudeRunLog.svelte';
export type * from './types';
