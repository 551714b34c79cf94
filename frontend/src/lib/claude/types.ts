// What the Claude Code commands take and answer, as the core defines them.

/** One event of a run, made from one stream line by `parseStreamLine`. */
export type ClaudeEvent =
	| { kind: 'start'; model: string | null; sessionId: string | null }
	| { kind: 'text'; text: string }
	| { kind: 'tool'; tool: string; target: string }
	| { kind: 'result'; ok: boolean; text: string; costUsd: number | null; turns: number | null }
	| { kind: 'stderr'; text: string }
	| { kind: 'exit'; code: number | null };

/** A streamed run on a folder the folder gate admits (`claude_run`). */
export interface RunRequest {
	prompt: string;
	cwd: string;
	allowedTools?: string[];
	permissionMode?: 'plan' | 'acceptEdits' | 'default';
	appendSystemPrompt?: string;
	resume?: string;
}

/** A one-click prompt against one connected MCP server (`claude_prompt_run`). */
export interface PromptRun {
	text: string;
	name: string;
	url: string;
	key: string;
}

/** The answer of `claude_status`. */
export interface ClaudeStatus {
	installed: boolean;
	loggedIn?: boolean;
	version?: string | null;
}

/** An MCP server of the tool's own configuration (`claude_mcp_servers`). */
export interface McpServer {
	name: string;
	url: string;
	connected: boolean;
}

/** A job the user's terminal runs (`claude_open_terminal`). */
export type TerminalJob =
	{ kind: 'install' } | { kind: 'login' } | { kind: 'resume'; cwd: string; session: string };
