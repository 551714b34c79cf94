import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '$lib/shell/fake';
import type { ReviewNote } from './notes';
import { REVIEW_READY_TIMEOUT, ReviewSession, type ReviewBackend } from './session.svelte';

const TARGET = { companyId: '42', instance: '7001', block: 'feedback' };
const PNG_WINDOW = btoa('window-png');
const PNG_ELEMENT = btoa('element-png');

let shell: FakeShell;
let channel: string;
let backend: ReviewBackend & { created: unknown[]; attached: string[]; acted: unknown[] };
let loaded: ReviewNote[];

function makeBackend() {
	const b = {
		created: [] as unknown[],
		attached: [] as string[],
		acted: [] as unknown[],
		fail: null as string | null,
		create: async (data: Record<string, unknown>) => {
			if (b.fail) throw new Error(b.fail);
			b.created.push(data);
			return 'it-9';
		},
		attach: async (id: string, name: string, png: Uint8Array) => {
			b.attached.push(`${id}/${name}/${new TextDecoder().decode(png)}`);
		},
		act: async (id: string, action: string, text: string) => {
			b.acted.push([id, action, text]);
		}
	};
	return b;
}

const session = () =>
	new ReviewSession({
		overlay: () => '/*overlay*/',
		lang: () => 'en',
		statusLabel: (s) => `L-${s}`,
		words: () => ({ ended: 'ENDED', slow: 'SLOW', notSaved: 'NOT SAVED: ' }),
		defaultBackend: () => backend
	});

const evals = () =>
	shell.calls
		.filter((c) => c.cmd === 'iterate_eval')
		.map((c) => c.args as { expression: string; context: number });
const settle = () => new Promise((r) => setTimeout(r, 0));
const bind = (payload: unknown, context = 7) =>
	shell.send(channel, {
		method: 'Runtime.bindingCalled',
		params: {
			payload: typeof payload === 'string' ? payload : JSON.stringify(payload),
			executionContextId: context
		}
	});

async function open(s: ReviewSession, admin = false) {
	await s.start(
		TARGET,
		'https://s.test/',
		async () => loaded,
		{ color: '#111', ink: '#fff' },
		admin
	);
	bind({ kind: 'ready', url: 'https://s.test/', title: 'Home' });
	await settle();
}

beforeEach(() => {
	shell = installFakeShell(window, 'main');
	backend = makeBackend();
	loaded = [];
	shell.handle('iterate_start', (args) => {
		channel = (args as { events: string }).events;
		return null;
	});
	for (const cmd of ['iterate_eval', 'iterate_stop', 'iterate_navigate', 'iterate_front'])
		shell.handle(cmd, () => null);
	shell.handle('iterate_screenshot', (args) =>
		(args as { clip: unknown }).clip === null ? PNG_WINDOW : PNG_ELEMENT
	);
});
afterEach(() => {
	shell.restore();
	vi.useRealTimers();
});

describe('start and close', () => {
	test('start hands the overlay with its settings and the channel; closing calls iterate_stop', async () => {
		const s = session();
		await open(s);
		expect(s.status).toBe('open');
		const start = shell.calls.find((c) => c.cmd === 'iterate_start')!.args as Record<
			string,
			unknown
		>;
		expect(start.site).toBe('42');
		expect(start.url).toBe('https://s.test/');
		expect(start.overlay).toBe(
			'window.__QUILO_REVIEW__ = {"lang":"en","accent":"#111","ink":"#fff","admin":false};\n/*overlay*/'
		);
		shell.send(channel, { method: 'closed' });
		await settle();
		expect(s.status).toBe('closed');
		expect(s.target).toBeNull();
		expect(shell.calls.some((c) => c.cmd === 'iterate_stop')).toBe(true);
	});

	test('a failed start leaves the error and passes it on', async () => {
		shell.handle('iterate_start', () => {
			throw 'No supported browser';
		});
		const s = session();
		await expect(
			s.start(TARGET, 'https://s.test/', async () => [], { color: '', ink: '' })
		).rejects.toThrow('No supported browser');
		expect(s.status).toBe('closed');
		expect(s.error).toBe('No supported browser');
	});

	test("a stale channel's closing does not end the new review", async () => {
		const s = session();
		await open(s);
		const first = channel;
		await s.start(TARGET, 'https://s.test/', async () => [], { color: '', ink: '' });
		expect(channel).not.toBe(first);
		shell.send(first, { method: 'closed' });
		shell.send(first, { method: 'Target.detachedFromTarget', params: {} });
		await settle();
		expect(s.status).toBe('open');
	});
});

describe('channel events and overlay messages', () => {
	test('ready sends the page notes in the overlay context', async () => {
		loaded = [
			{
				id: 'n1',
				url: 'https://s.test/',
				status: 'open',
				replies: [],
				element: null,
				createdAt: 1,
				authorRole: 'client',
				resolution: null
			} as unknown as ReviewNote
		];
		const s = session();
		await open(s);
		const sent = evals().at(-1)!;
		expect(sent.context).toBe(7);
		expect(sent.expression.startsWith('__quilo.notes({"page":[{"id":"n1"')).toBe(true);
		expect(sent.expression).toContain('"label":"L-open"');
		expect(sent.expression).toContain('"nav":[{"id":"n1","page":"/","device":"desktop"}]');
	});

	test.each([
		[
			'a payload that is not JSON',
			{ method: 'Runtime.bindingCalled', params: { payload: '{', executionContextId: 7 } }
		],
		[
			'a payload that is not an object',
			{ method: 'Runtime.bindingCalled', params: { payload: '[1]', executionContextId: 7 } }
		],
		[
			'no context id',
			{ method: 'Runtime.bindingCalled', params: { payload: '{"kind":"go","id":1,"note":"x"}' } }
		],
		[
			'an unknown kind',
			{
				method: 'Runtime.bindingCalled',
				params: { payload: '{"kind":"zap","id":1}', executionContextId: 7 }
			}
		],
		[
			'an id that is not a whole number',
			{
				method: 'Runtime.bindingCalled',
				params: { payload: '{"kind":"go","id":"1);alert(1","note":"x"}', executionContextId: 7 }
			}
		],
		[
			'a fractional id',
			{
				method: 'Runtime.bindingCalled',
				params: { payload: '{"kind":"go","id":1.5,"note":"x"}', executionContextId: 7 }
			}
		],
		['an unknown method', { method: 'Page.whatever', params: {} }],
		['a message that is no object', 'closed']
	])('ignores %s', async (_name, message) => {
		const s = session();
		await open(s);
		const before = shell.calls.length;
		shell.send(channel, message);
		await settle();
		expect(shell.calls.length).toBe(before);
		expect(s.status).toBe('open');
	});

	test('a question is answered in the context of its own message', async () => {
		const s = session();
		await open(s);
		bind({ kind: 'go', id: 3, note: 'missing' }, 11);
		await settle();
		expect(evals().at(-1)).toEqual({ expression: '__quilo.answer(3, true, true)', context: 11 });
	});

	test('capture takes the window and the clipped element; save answers a provisional id and stores in the background', async () => {
		vi.setSystemTime(new Date('2026-01-01T10:00:00Z'));
		const s = session();
		await open(s);
		shell.send(channel, {
			method: 'Runtime.consoleAPICalled',
			params: { executionContextId: 5, args: [{ value: 'boom' }, { description: 'Error: x' }, {}] }
		});
		shell.send(channel, {
			method: 'Runtime.consoleAPICalled',
			params: { executionContextId: 7, args: [{ value: 'from the overlay' }] }
		});
		shell.send(channel, {
			method: 'Network.failed',
			params: { url: 'https://s.test/x.js', status: 'x', error: 'net' }
		});
		bind({
			kind: 'capture',
			id: 1,
			rect: { x: 10, y: 10, width: 20, height: 20 },
			viewport: { width: 800, height: 600 },
			scroll: { x: 0, y: 100 }
		});
		await vi.waitFor(() =>
			expect(evals().at(-1)!.expression).toBe('__quilo.answer(1, true, "capture-1")')
		);
		const clip = shell.calls.filter((c) => c.cmd === 'iterate_screenshot').map((c) => c.args);
		expect(clip).toEqual([{ clip: null }, { clip: { x: 0, y: 100, width: 54, height: 54 } }]);
		bind({
			kind: 'save',
			id: 2,
			url: 'https://s.test/',
			title: 'Home',
			window: { width: 800 },
			element: { tag: 'h1' },
			note: 'Too big',
			type: 'design',
			severity: 'high',
			capture: 'capture-1'
		});
		await vi.waitFor(() => expect(backend.attached).toHaveLength(2));
		const answers = evals().map((e) => e.expression);
		expect(answers).toContain('__quilo.answer(2, true, {"id":"tmp-1"})');
		expect(answers.some((e) => e.includes('"id":"tmp-1"') && e.includes('"pending":true'))).toBe(
			true
		);
		expect(backend.created[0]).toEqual({
			note: 'Too big',
			type: 'design',
			severity: 'high',
			url: 'https://s.test/',
			title: 'Home',
			window: { width: 800 },
			element: { tag: 'h1' },
			consoleErrors: [{ at: '2026-01-01T10:00:00.000Z', kind: 'console', text: 'boom Error: x ' }],
			failedRequests: [
				{ at: '2026-01-01T10:00:00.000Z', url: 'https://s.test/x.js', status: 0, error: 'net' }
			]
		});
		expect(backend.attached).toEqual(['it-9/window/window-png', 'it-9/element/element-png']);
	});

	test('the sixth capture drops the oldest; a save naming it is stored without pictures', async () => {
		const s = session();
		await open(s);
		for (let i = 1; i <= 6; i++) {
			bind({ kind: 'capture', id: i, rect: null });
			await vi.waitFor(() => expect(evals().at(-1)!.expression).toContain(`capture-${i}`));
		}
		bind({ kind: 'save', id: 9, note: 'x', capture: 'capture-1' });
		await vi.waitFor(() => expect(backend.created).toHaveLength(1));
		await settle();
		expect(backend.attached).toEqual([]);
	});

	test('a failed create removes the provisional note and tells the overlay', async () => {
		(backend as unknown as { fail: string }).fail = 'server down';
		const s = session();
		await open(s);
		bind({ kind: 'save', id: 4, note: 'x', capture: null });
		await vi.waitFor(() =>
			expect(evals().map((e) => e.expression)).toContain('__quilo.say("NOT SAVED: server down")')
		);
		expect(s.notes).toEqual([]);
	});

	test('act goes to the back end; claude outside team mode and questions after closing fail with the ended text', async () => {
		const s = session();
		await open(s);
		bind({ kind: 'act', id: 5, note: 'n1', act: 'reply' });
		await vi.waitFor(() => expect(backend.acted).toEqual([['n1', 'reply', '']]));
		bind({ kind: 'claude', id: 6, note: 'n1', steer: '' });
		await vi.waitFor(() => {
			const answers = evals().map((e) => e.expression);
			expect(answers).toContain('__quilo.answer(5, true, null)');
			expect(answers).toContain('__quilo.answer(6, false, "ENDED")');
		});
		await s.stop();
		expect(s.status).toBe('closed');
	});

	test('navigation clears the overlay context and the logs', async () => {
		const s = session();
		await open(s);
		shell.send(channel, {
			method: 'Page.frameNavigated',
			params: { frame: { url: 'https://s.test/b' } }
		});
		const before = evals().length;
		await s.refresh();
		expect(evals().length).toBe(before);
	});
});

describe('showing a note', () => {
	const other = { id: 'n2', url: 'https://s.test/contatti' } as ReviewNote;
	test('on the current page it only brings the window forward and focuses', async () => {
		const s = session();
		await open(s);
		await s.show({ id: 'n1', url: 'https://s.test/' } as ReviewNote);
		expect(shell.calls.some((c) => c.cmd === 'iterate_navigate')).toBe(false);
		expect(evals().at(-1)!.expression).toBe('__quilo.focus("n1")');
	});

	test('on another page it navigates and waits for the overlay, at most 30 s', async () => {
		const s = session();
		await open(s);
		vi.useFakeTimers();
		const shown = s.show(other);
		const failed = expect(shown).rejects.toThrow('SLOW');
		await vi.advanceTimersByTimeAsync(REVIEW_READY_TIMEOUT);
		await failed;
		vi.useRealTimers();
		const again = s.show(other);
		await vi.waitFor(() =>
			expect(shell.calls.filter((c) => c.cmd === 'iterate_navigate')).toHaveLength(2)
		);
		bind({ kind: 'ready', url: 'https://s.test/contatti' }, 8);
		await again;
		expect(evals().at(-1)).toEqual({ expression: '__quilo.focus("n2")', context: 8 });
	});

	test('a refused address rejects', async () => {
		shell.handle('iterate_navigate', () => {
			throw 'Address refused';
		});
		const s = session();
		await open(s);
		await expect(s.show(other)).rejects.toThrow('Address refused');
	});
});
