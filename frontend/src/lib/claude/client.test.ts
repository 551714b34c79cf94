import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import { CHANNEL_GRACE_MS, newClaudeClient, type ClaudeClient } from './client';
import type { ClaudeEvent } from './types';

let shell: FakeShell;
let client: ClaudeClient;
beforeEach(() => {
	// A run's exit leaves a timer that closes its channel: fake timers keep
	// it from firing in the next test file, whose document has no shell.
	vi.useFakeTimers();
	shell = installFakeShell(window, 'main');
	client = newClaudeClient();
});
afterEach(() => {
	shell.restore();
	vi.useRealTimers();
});

const callsOf = (cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
const channelOf = (cmd: string) =>
	String((callsOf(cmd).at(-1)?.args as { onEvent: string }).onEvent);

describe('cached lists', () => {
	it('asks for the servers once, and again after an add or a remove', async () => {
		shell.handle('claude_mcp_servers', () => [{ name: 'figma', url: 'u', connected: true }]);
		shell.handle('claude_mcp_add', () => null);
		shell.handle('claude_mcp_remove', () => null);
		const [a, b] = await Promise.all([client.mcpServers(), client.mcpServers()]);
		expect(a).toEqual(b);
		expect(callsOf('claude_mcp_servers')).toHaveLength(1);

		await client.mcpAdd('figma', 'https://x.test/mcp', 'k');
		expect(callsOf('claude_mcp_add').at(-1)?.args).toEqual({
			name: 'figma',
			url: 'https://x.test/mcp',
			key: 'k'
		});
		await client.mcpServers();
		expect(callsOf('claude_mcp_servers')).toHaveLength(2);

		await client.mcpRemove('figma');
		await client.mcpServers();
		await client.mcpServers(true);
		expect(callsOf('claude_mcp_servers')).toHaveLength(4);
	});

	it('keeps the server list when an add fails', async () => {
		shell.handle('claude_mcp_servers', () => []);
		shell.handle('claude_mcp_add', () => {
			throw 'invalid key';
		});
		await client.mcpServers();
		await expect(client.mcpAdd('a', 'b', 'c')).rejects.toBe('invalid key');
		await client.mcpServers();
		expect(callsOf('claude_mcp_servers')).toHaveLength(1);
	});

	it.each([
		[
			'a failure',
			() => {
				throw 'boom';
			}
		],
		['an answer that is not a list', () => ({ not: 'a list' })]
	])('caches %s as an empty list until a forced call', async (_name, handler) => {
		shell.handle('claude_plugins', handler);
		await expect(client.plugins()).resolves.toEqual([]);
		shell.handle('claude_plugins', () => ['figma@official']);
		await expect(client.plugins()).resolves.toEqual([]);
		await expect(client.plugins(true)).resolves.toEqual(['figma@official']);
		expect(callsOf('claude_plugins')).toHaveLength(2);
	});
});

describe('runs', () => {
	const lines = [
		JSON.stringify({ type: 'system', subtype: 'init', session_id: 's' }),
		JSON.stringify({
			type: 'assistant',
			message: {
				content: [
					{ type: 'text', text: 'uno' },
					{ type: 'text', text: 'due' }
				]
			}
		}),
		JSON.stringify({ type: 'app.exit', code: 0 })
	];

	it('hands each line’s events to the listener in order, with the core’s argument names', async () => {
		shell.handle('claude_run', () => 7);
		const events: ClaudeEvent[] = [];
		const id = await client.run({ prompt: 'p', cwd: '/w' }, (e) => events.push(e));
		expect(id).toBe(7);
		const args = callsOf('claude_run')[0]!.args as Record<string, unknown>;
		expect(args.request).toEqual({ prompt: 'p', cwd: '/w' });
		for (const l of lines) shell.send(channelOf('claude_run'), l);
		expect(events.map((e) => e.kind)).toEqual(['start', 'text', 'text', 'exit']);
	});

	it('a throwing listener loses only the rest of that message', async () => {
		shell.handle('claude_prompt_run', () => 3);
		const seen: string[] = [];
		await client.promptRun({ text: 't', name: 'n', url: 'u', key: 'k' }, (e) => {
			if (e.kind === 'text' && e.text === 'uno') throw new Error('listener bug');
			seen.push(e.kind === 'text' ? e.text : e.kind);
		});
		const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
		for (const l of lines) shell.send(channelOf('claude_prompt_run'), l);
		spy.mockRestore();
		expect(seen).toEqual(['start', 'exit']);
	});

	it('a refused start rejects with the core’s text and closes the channel', async () => {
		shell.handle('claude_run', () => {
			throw 'Claude Code non è installato su questo computer';
		});
		const listener = vi.fn();
		await expect(client.run({ prompt: 'p', cwd: '/w' }, listener)).rejects.toBe(
			'Claude Code non è installato su questo computer'
		);
		shell.send(channelOf('claude_run'), lines[0]);
		expect(listener).not.toHaveBeenCalled();
	});

	it('keeps the channel open for late error lines, then closes it', async () => {
		vi.useFakeTimers();
		shell.handle('claude_run', () => 1);
		const kinds: string[] = [];
		await client.run({ prompt: 'p', cwd: '/w' }, (e) => kinds.push(e.kind));
		const channel = channelOf('claude_run');
		shell.send(channel, lines[2]);
		shell.send(channel, JSON.stringify({ type: 'app.stderr', text: 'late' }));
		vi.advanceTimersByTime(CHANNEL_GRACE_MS);
		shell.send(channel, JSON.stringify({ type: 'app.stderr', text: 'too late' }));
		expect(kinds).toEqual(['exit', 'stderr']);
	});

	it.each([
		['stop', () => client.stop(4), 'claude_stop', { id: 4 }],
		[
			'openTerminal',
			() => client.openTerminal({ kind: 'resume', cwd: '/p', session: 'ab' }),
			'claude_open_terminal',
			{ job: { kind: 'resume', cwd: '/p', session: 'ab' } }
		]
	])('%s passes the core’s refusal through', async (_name, call, cmd, args) => {
		shell.handle(cmd, () => {
			throw 'la sessione è già finita';
		});
		await expect(call()).rejects.toBe('la sessione è già finita');
		expect(callsOf(cmd)[0]!.args).toEqual(args);
	});
});
