// The one way screens reach the Claude Code runner's commands. It keeps the
// tool's MCP servers and plug-ins between calls and turns a run's stream into
// events. A refusal rejects with the core's text, shown as it is.
import { Channel, invoke } from '$lib/shell';
import { parseStreamLine } from './stream';
import type {
	ClaudeEvent,
	ClaudeStatus,
	McpServer,
	PromptRun,
	RunRequest,
	TerminalJob
} from './types';

export type ClaudeListener = (event: ClaudeEvent) => void;

/** How long a run's channel stays open after its exit event: error lines may still trail it. */
export const CHANNEL_GRACE_MS = 5_000;

/**
 * A text channel that parses each message and hands its events to the listener
 * in order. A listener that throws loses only the rest of that message.
 */
function runChannel(listener: ClaudeListener): Channel<string> {
	const channel = new Channel<string>();
	let closing: ReturnType<typeof setTimeout> | null = null;
	channel.onmessage = (message) => {
		for (const event of parseStreamLine(message)) {
			if (event.kind === 'exit' && closing === null) {
				closing = setTimeout(() => channel.close(), CHANNEL_GRACE_MS);
			}
			try {
				listener(event);
			} catch (error) {
				console.error('Claude run listener failed; the rest of this line is dropped', error);
				break;
			}
		}
	};
	return channel;
}

async function startRun(
	command: 'claude_run' | 'claude_prompt_run',
	args: Record<string, unknown>,
	listener: ClaudeListener
): Promise<number> {
	const channel = runChannel(listener);
	try {
		return await invoke<number>(command, { ...args, onEvent: channel });
	} catch (refusal) {
		channel.close();
		throw refusal;
	}
}

function createClaudeClient() {
	let mcpServersCache: Promise<McpServer[]> | null = null;
	let pluginsCache: Promise<string[]> | null = null;
	const listOrEmpty = <T>(command: string): Promise<T[]> =>
		invoke<T[]>(command).then(
			(list) => (Array.isArray(list) ? list : []),
			() => []
		);

	return {
		mcpServers(force = false): Promise<McpServer[]> {
			if (!mcpServersCache || force) mcpServersCache = listOrEmpty<McpServer>('claude_mcp_servers');
			return mcpServersCache;
		},
		plugins(force = false): Promise<string[]> {
			if (!pluginsCache || force) pluginsCache = listOrEmpty<string>('claude_plugins');
			return pluginsCache;
		},
		status: (): Promise<ClaudeStatus> => invoke<ClaudeStatus>('claude_status'),
		async mcpAdd(name: string, url: string, key: string): Promise<void> {
			await invoke('claude_mcp_add', { name, url, key });
			mcpServersCache = null;
		},
		async mcpRemove(name: string): Promise<void> {
			await invoke('claude_mcp_remove', { name });
			mcpServersCache = null;
		},
		run: (request: RunRequest, listener: ClaudeListener): Promise<number> =>
			startRun('claude_run', { request }, listener),
		promptRun: (run: PromptRun, listener: ClaudeListener): Promise<number> =>
			startRun('claude_prompt_run', { run }, listener),
		stop: async (id: number): Promise<void> => void (await invoke('claude_stop', { id })),
		openTerminal: async (job: TerminalJob): Promise<void> =>
			void (await invoke('claude_open_terminal', { job }))
	};
}

export type ClaudeClient = ReturnType<typeof createClaudeClient>;

export const claudeClient: ClaudeClient = createClaudeClient();

/** A client with empty caches, for tests. */
export const newClaudeClient = (): ClaudeClient => createClaudeClient();
