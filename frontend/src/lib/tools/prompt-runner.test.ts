import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newClaudeClient } from '$lib/claude/client';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import {
	PromptRunner,
	type RunReport,
	type SavedPrompt,
	type StartAnswer
} from './prompt-runner.svelte';

const prompt: SavedPrompt = { id: 9, name: 'orders', title: 'Orders', description: '', args: [] };
const answer: StartAnswer = {
	run: 'r-1',
	name: 'srv',
	url: 'https://mcp.test/x',
	key: 'qmk_k',
	text: 'Do it'
};

function deferred<T>() {
	let resolve!: (value: T) => void;
	let reject!: (error: unknown) => void;
	const promise = new Promise<T>((res, rej) => {
		resolve = res;
		reject = rej;
	});
	return { promise, resolve, reject };
}
const flush = () => new Promise((r) => setTimeout(r, 0));
const line = (value: unknown) => JSON.stringify(value);

let shell: FakeShell;
let reports: RunReport[];
let finished: number;
let started: ReturnType<typeof deferred<StartAnswer>>;

function makeRunner() {
	return new PromptRunner({
		startRun: () => started.promise,
		finishRun: async (run, report) => {
			expect(run).toBe('r-1');
			reports.push(report);
		},
		claude: newClaudeClient(),
		failureText: (e) => (e instanceof Error ? e.message : 'fallback'),
		onfinish: () => (finished += 1),
		now: (() => {
			let t = 0;
			return () => (t += 250);
		})()
	});
}
const channel = () =>
	String(
		(shell.calls.find((c) => c.cmd === 'claude_prompt_run')?.args as { onEvent: string }).onEvent
	);
const send = (...messages: unknown[]) => messages.forEach((m) => shell.send(channel(), line(m)));

beforeEach(() => {
	shell = installFakeShell(window, 'main');
	reports = [];
	finished = 0;
	started = deferred<StartAnswer>();
});
afterEach(() => shell.restore());

describe('PromptRunner', () => {
	it('runs to the end: steps without the server prefix, the output, one report', async () => {
		shell.handle('claude_prompt_run', () => 5);
		const runner = makeRunner();
		const done = runner.start(prompt, { from: '2026-01-01' });
		expect(runner.status).toBe('starting');
		started.resolve(answer);
		await done;
		expect(shell.calls.find((c) => c.cmd === 'claude_prompt_run')?.args).toMatchObject({
			run: { name: 'srv', url: 'https://mcp.test/x', key: 'qmk_k', text: 'Do it' }
		});
		send(
			{ type: 'system', subtype: 'init', session_id: 's' },
			{
				type: 'assistant',
				message: {
					content: [
						{ type: 'tool_use', name: 'mcp__srv__list_orders', input: {} },
						{ type: 'tool_use', name: 'Read', input: {} }
					]
				}
			},
			{ type: 'result', subtype: 'success', result: 'Fatto' },
			{ type: 'app.exit', code: 0 }
		);
		await flush();
		expect(runner.status).toBe('done');
		expect(runner.steps).toEqual(['list_orders', 'Read']);
		expect(runner.output).toBe('Fatto');
		expect(reports).toEqual([{ ok: true, ms: 250, output: 'Fatto', error: '' }]);
		expect(finished).toBe(1);
	});

	it.each<[string, unknown[], string]>([
		[
			'only standard error, exit 1',
			[
				{ type: 'app.stderr', text: 'first\n' },
				{ type: 'app.stderr', text: 'Invalid API key' },
				{ type: 'app.exit', code: 1 }
			],
			'Invalid API key'
		],
		[
			'no result and no error output, exit 2',
			[{ type: 'app.exit', code: 2 }],
			'Claude Code exit 2'
		],
		['a killed tool', [{ type: 'app.exit', code: null }], 'Claude Code exit ?'],
		[
			'a failed result',
			[
				{
					type: 'result',
					subtype: 'error_during_execution',
					is_error: true,
					result: 'Tool failed'
				},
				{ type: 'app.exit', code: 0 }
			],
			'Tool failed'
		]
	])('fails with the first reason: %s', async (_name, messages, error) => {
		shell.handle('claude_prompt_run', () => 5);
		const runner = makeRunner();
		started.resolve(answer);
		await runner.start(prompt, {});
		send(...messages);
		await flush();
		expect(runner.status).toBe('failed');
		expect(runner.error).toBe(error);
		expect(reports).toEqual([{ ok: false, ms: 250, output: '', error }]);
	});

	it('a refused server start fails without a report', async () => {
		const runner = makeRunner();
		started.reject(new Error('Prompt non trovato'));
		await runner.start(prompt, {});
		expect(runner.status).toBe('failed');
		expect(runner.error).toBe('Prompt non trovato');
		expect(reports).toEqual([]);
		expect(shell.calls.some((c) => c.cmd === 'claude_prompt_run')).toBe(false);
	});

	it('a refused native start fails with the core’s text and is reported', async () => {
		shell.handle('claude_prompt_run', () => {
			throw 'Claude Code non è installato su questo computer';
		});
		const runner = makeRunner();
		started.resolve(answer);
		await runner.start(prompt, {});
		await flush();
		expect(runner.status).toBe('failed');
		expect(runner.error).toBe('Claude Code non è installato su questo computer');
		expect(reports[0]).toMatchObject({
			ok: false,
			error: 'Claude Code non è installato su questo computer'
		});
	});

	it('a stop while the server answers the start: no native run, a "stopped" report', async () => {
		shell.handle('claude_prompt_run', () => 5);
		const runner = makeRunner();
		const done = runner.start(prompt, {});
		runner.stop();
		expect(runner.status).toBe('stopped');
		started.resolve(answer);
		await done;
		await flush();
		expect(shell.calls.some((c) => c.cmd === 'claude_prompt_run')).toBe(false);
		expect(reports).toEqual([{ ok: false, ms: 250, output: '', error: 'stopped' }]);
		expect(runner.status).toBe('stopped');
	});

	it('a stop before the native id is known stops the native run once the id arrives', async () => {
		const native = deferred<number>();
		shell.handle('claude_prompt_run', () => native.promise);
		shell.handle('claude_stop', () => null);
		const runner = makeRunner();
		started.resolve(answer);
		const done = runner.start(prompt, {});
		await flush();
		runner.stop();
		native.resolve(11);
		await done;
		expect(shell.calls.filter((c) => c.cmd === 'claude_stop').map((c) => c.args)).toEqual([
			{ id: 11 }
		]);
		send({ type: 'result', subtype: 'success', result: 'late' }, { type: 'app.exit', code: null });
		await flush();
		expect(runner.status).toBe('stopped');
		expect(runner.output).toBe('');
		expect(reports).toEqual([{ ok: false, ms: 250, output: '', error: 'stopped' }]);
	});

	it('a stop while running asks the core to stop the run; start does nothing while busy', async () => {
		shell.handle('claude_prompt_run', () => 12);
		shell.handle('claude_stop', () => {
			throw 'la sessione è già finita';
		});
		const runner = makeRunner();
		started.resolve(answer);
		await runner.start(prompt, {});
		expect(runner.busy).toBe(true);
		await runner.start({ ...prompt, id: 10 }, {});
		expect(runner.prompt?.id).toBe(9);
		runner.stop();
		await flush();
		expect(shell.calls.filter((c) => c.cmd === 'claude_stop').map((c) => c.args)).toEqual([
			{ id: 12 }
		]);
		send({ type: 'app.exit', code: null });
		await flush();
		expect(reports).toEqual([{ ok: false, ms: 250, output: '', error: 'stopped' }]);
	});

	it('a run left behind by dispose changes nothing on screen and is reported as stopped', async () => {
		shell.handle('claude_prompt_run', () => 3);
		shell.handle('claude_stop', () => null);
		const runner = makeRunner();
		started.resolve(answer);
		await runner.start(prompt, {});
		runner.dispose();
		const status = runner.status;
		send(
			{ type: 'assistant', message: { content: [{ type: 'tool_use', name: 'X', input: {} }] } },
			{ type: 'app.exit', code: 0 }
		);
		await flush();
		expect(runner.status).toBe(status);
		expect(runner.steps).toEqual([]);
		expect(reports[0]).toMatchObject({ ok: false, error: 'stopped' });
	});
});

describe('PromptRunner steps in a stream', () => {
	const toolCall = (i: number) => ({
		type: 'assistant',
		message: { content: [{ type: 'tool_use', name: `mcp__srv__tool_${i}`, input: {} }] }
	});
	const calls = (count: number) => Array.from({ length: count }, (_, i) => toolCall(i));
	const names = (from: number, count: number) =>
		Array.from({ length: count }, (_, i) => `tool_${from + i}`);

	async function running() {
		vi.useFakeTimers({ toFake: ['requestAnimationFrame'] });
		shell.handle('claude_prompt_run', () => 5);
		shell.handle('claude_stop', () => null);
		const runner = makeRunner();
		started.resolve(answer);
		await runner.start(prompt, {});
		return runner;
	}
	afterEach(() => vi.useRealTimers());

	it('publishes a burst once, at the next frame, and keeps what was drawn', async () => {
		const runner = await running();
		send(...calls(1000));
		expect(runner.steps).toEqual([]);
		expect(vi.getTimerCount()).toBe(1);
		vi.advanceTimersToNextFrame();
		const drawn = runner.steps;
		expect(drawn).toEqual(names(0, 1000));
		vi.advanceTimersToNextFrame();
		expect(runner.steps).toBe(drawn);
		send(toolCall(1000));
		vi.advanceTimersToNextFrame();
		expect(runner.steps.length).toBe(1001);
		expect(runner.steps.at(-1)).toBe('tool_1000');
	});

	it('the end of the run shows every step at once, without waiting for a frame', async () => {
		const runner = await running();
		send(...calls(3));
		vi.advanceTimersToNextFrame();
		send(
			...calls(500),
			{ type: 'result', subtype: 'success', result: 'Fatto' },
			{
				type: 'app.exit',
				code: 0
			}
		);
		expect(runner.status).toBe('done');
		expect(runner.steps).toEqual([...names(0, 3), ...names(0, 500)]);
		expect(runner.output).toBe('Fatto');
	});

	it('a stop right after a burst keeps its steps and ignores later ones', async () => {
		const runner = await running();
		send(...calls(200));
		runner.stop();
		expect(runner.status).toBe('stopped');
		expect(runner.steps).toEqual(names(0, 200));
		send(toolCall(200), { type: 'app.exit', code: null });
		vi.advanceTimersToNextFrame();
		expect(runner.steps).toEqual(names(0, 200));
		await flush();
		expect(reports).toEqual([{ ok: false, ms: 250, output: '', error: 'stopped' }]);
	});

	it('a new run starts from no steps, even with a frame still pending from the last', async () => {
		const runner = await running();
		send(toolCall(1), { type: 'app.exit', code: 1 });
		await flush();
		expect(runner.steps).toEqual(['tool_1']);
		started = deferred<StartAnswer>();
		started.resolve(answer);
		await runner.start(prompt, {});
		expect(runner.steps).toEqual([]);
		vi.advanceTimersToNextFrame();
		expect(runner.steps).toEqual([]);
	});
});
