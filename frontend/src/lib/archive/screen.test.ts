import { describe, expect, it, vi } from 'vitest';
import type { ArchiveApi } from './api';
import { ChatState } from './chat.svelte';
import { readDocuments, readStatus } from './records';
import { ArchiveScreenState, ENGINE_OUTDATED } from './screen.svelte';

const READY = { supported: true, version: '1.2.0', modelsReady: true };
const nth = <T>(list: T[], i: number): T => {
	const v = list[i];
	if (v === undefined) throw new Error(`nothing at ${i}`);
	return v;
};
const flush = async () => {
	for (let i = 0; i < 10; i++) await new Promise((ok) => setTimeout(ok, 0));
};

function world(
	statuses: object[],
	over: Partial<Record<keyof ArchiveApi, unknown>> = {},
	claudeReady = true
) {
	const calls: string[] = [];
	let s = 0;
	const api = {
		status: vi.fn(async () => {
			calls.push('status');
			return readStatus(statuses[Math.min(s++, statuses.length - 1)]);
		}),
		stop: vi.fn(async () => void calls.push('stop')),
		install: vi.fn(async (on: (p: object) => void) => {
			calls.push('install');
			on({ done: 1, total: 2, what: 'engine' });
		}),
		start: vi.fn(async (lang: string) => void calls.push(`start ${lang}`)),
		notebooks: vi.fn(async () => (calls.push('notebooks'), 'nb1')),
		documents: vi.fn(async () => (calls.push('documents'), [])),
		terms: vi.fn(async () => ['Aurora']),
		setTerms: vi.fn(async (_c: string, _i: string, list: string[]) =>
			list.map((t) => t.trim()).filter(Boolean)
		),
		autotag: vi.fn(async () => true),
		autotagStop: vi.fn(async () => {}),
		search: vi.fn(async () => []),
		remove: vi.fn(async () => {}),
		...over
	} as unknown as ArchiveApi;
	const chat = new ChatState({
		api: {
			ask: vi.fn(),
			reveal: vi.fn(),
			forget: vi.fn(async () => {}),
			localChat: vi.fn(),
			localChatStop: vi.fn()
		},
		claudeStop: vi.fn(),
		uuid: (() => {
			let n = 0;
			return () => `c${++n}`;
		})()
	});
	const log = vi.fn();
	const screen = new ArchiveScreenState({
		api,
		chat,
		companyId: '42',
		instance: 'a1',
		language: () => 'en',
		claudeReady: () => claudeReady,
		log,
		timers: { setTimeout: () => 0, clearTimeout: () => {} }
	});
	return { api, chat, screen, calls, log };
}

describe('refresh', () => {
	it.each([
		['unsupported, whatever else', [{ ...READY, supported: false }], null, ['status']],
		[
			'nothing installed',
			[{ supported: true, version: null, modelsReady: true }],
			'idle',
			['status']
		],
		['models missing', [{ ...READY, modelsReady: false }], 'idle', ['status']],
		[
			'outdated, reinstalled, then ready',
			[{ ...READY, outdated: true }, READY],
			'ready',
			['status', 'stop', 'install', 'status', 'start en', 'notebooks', 'documents']
		],
		[
			'outdated twice',
			[{ ...READY, outdated: true }],
			'failed',
			['status', 'stop', 'install', 'status']
		]
	])('%s', async (_name, statuses, setup, calls) => {
		const w = world(statuses);
		await w.screen.refresh();
		if (setup) expect(w.screen.setup).toBe(setup);
		expect(w.calls).toEqual(calls);
		if (setup === 'failed') expect(w.screen.setupError).toBe(ENGINE_OUTDATED);
	});

	it('a start failure keeps its text', async () => {
		const w = world([READY], { start: vi.fn(async () => Promise.reject('porta occupata')) });
		await w.screen.refresh();
		expect([w.screen.setup, w.screen.setupError]).toEqual(['failed', 'porta occupata']);
	});

	it('an empty notebook list: ready, no notebook, documents never loaded', async () => {
		const w = world([READY], { notebooks: vi.fn(async () => null) });
		await w.screen.refresh();
		expect(w.screen.setup).toBe('ready');
		expect(w.screen.documents).toBeNull();
		expect(w.api.documents).not.toHaveBeenCalled();
		expect(w.chat.notebook).toBeNull();
	});

	it.each([
		[true, 'haiku', 'local'],
		[false, 'local', 'haiku'],
		[false, 'opus', 'opus']
	])('localOn %s: model %s becomes %s', async (localOn, before, after) => {
		const w = world([{ ...READY, localOn }]);
		w.chat.model = before as 'haiku';
		await w.screen.refresh();
		expect(w.chat.model).toBe(after);
	});

	it('one refresh at a time', async () => {
		const w = world([READY]);
		await Promise.all([w.screen.refresh(), w.screen.refresh()]);
		expect(w.api.status).toHaveBeenCalledTimes(1);
	});
});

describe('tagging queue', () => {
	const docs = readDocuments([
		{ id: 'a', status: 'ready', tags: ['t'] },
		{ id: 'b', status: 'ready', summary: 'done already' },
		{ id: 'c', status: 'processing' }
	]);

	it('a ready document without summary is tagged once, with its tags and the terms', async () => {
		const w = world([READY], { documents: vi.fn(async () => docs) });
		await w.screen.loadTerms();
		await w.screen.refresh();
		await flush();
		await w.screen.loadDocuments();
		await flush();
		expect(w.api.autotag).toHaveBeenCalledTimes(1);
		expect(w.api.autotag).toHaveBeenCalledWith('a', 'en', ['t'], ['Aurora']);
	});

	it('nothing while Claude Code is not ready', async () => {
		const w = world([READY], { documents: vi.fn(async () => docs) }, false);
		await w.screen.loadTerms();
		await w.screen.refresh();
		await flush();
		expect(w.api.autotag).not.toHaveBeenCalled();
	});

	it('held while the terms fail to load', async () => {
		const w = world([READY], {
			documents: vi.fn(async () => docs),
			terms: vi.fn(async () => Promise.reject('quilo-api 500'))
		});
		const terms = w.screen.loadTerms();
		await w.screen.refresh();
		await terms;
		await flush();
		expect(w.screen.terms).toBe('failed');
		expect(w.api.autotag).not.toHaveBeenCalled();
		expect(w.log).toHaveBeenCalledWith('archivio: terms not loaded', 'quilo-api 500');
	});

	it('cancel: queued ids forgotten, stop only while running; a failed item of an old generation can come back', async () => {
		let finish!: (v: boolean) => void;
		const w = world([READY], {
			documents: vi.fn(async () => docs),
			autotag: vi.fn(() => new Promise<boolean>((_ok, no) => (finish = () => no('fermato'))))
		});
		w.screen.cancelTagging();
		expect(w.api.autotagStop).not.toHaveBeenCalled();
		await w.screen.loadTerms();
		await w.screen.refresh();
		await flush();
		expect(w.screen.tagging).toBe(true);
		w.screen.cancelTagging();
		expect(w.api.autotagStop).toHaveBeenCalledTimes(1);
		finish(false);
		await flush();
		expect(w.log).not.toHaveBeenCalled();
		expect(w.screen.queued.has('a')).toBe(false);
	});
});

describe('terms', () => {
	it('only the latest load counts', async () => {
		const answers: ((v: string[]) => void)[] = [];
		const w = world([READY], {
			terms: vi.fn(() => new Promise<string[]>((ok) => answers.push(ok)))
		});
		const first = w.screen.loadTerms();
		const second = w.screen.loadTerms();
		nth(answers, 1)(['Nuovo']);
		nth(answers, 0)(['Vecchio']);
		await Promise.all([first, second]);
		expect(w.chat.terms).toEqual(['Nuovo']);
		expect(w.screen.termsText).toBe('Nuovo');
	});

	it('a save shows exactly what the server stored', async () => {
		const w = world([READY]);
		w.screen.termsText = ' Aurora \n\nBianchi';
		await w.screen.saveTerms();
		expect(w.api.setTerms).toHaveBeenCalledWith('42', 'a1', [' Aurora ', '', 'Bianchi']);
		expect(w.screen.termsText).toBe('Aurora\nBianchi');
		expect(w.chat.terms).toEqual(['Aurora', 'Bianchi']);
	});
});

describe('search', () => {
	it('one character never searches; a late answer of an older search is dropped', async () => {
		const timers: (() => void)[] = [];
		const answers: ((v: unknown) => void)[] = [];
		const w = world([READY], {
			search: vi.fn(() => new Promise((ok) => answers.push(ok)))
		});
		(w.screen.deps as { timers: unknown }).timers = {
			setTimeout: (fn: () => void) => timers.push(fn),
			clearTimeout: () => {}
		};
		await w.screen.refresh();
		w.screen.filters.search = 'a';
		w.screen.searchChanged();
		expect(timers.length).toBe(0);
		w.screen.filters.search = 'contratto';
		w.screen.searchChanged();
		nth(timers, timers.length - 1)();
		w.screen.filters.search = 'fattura';
		w.screen.searchChanged();
		nth(timers, timers.length - 1)();
		nth(answers, 1)([{ documentId: 'new', text: 'fattura' }]);
		nth(answers, 0)([{ documentId: 'old', text: 'contratto' }]);
		await flush();
		expect([...w.screen.hits.keys()]).toEqual(['new']);
	});
});

describe('removal', () => {
	it('"delete all" starts a new conversation and refreshes to nothing installed', async () => {
		const w = world([READY, { supported: true, version: null }]);
		await w.screen.refresh();
		const before = w.chat.conversation;
		expect(await w.screen.removeEngine(true)).toBeNull();
		expect(w.chat.conversation).not.toBe(before);
		expect(w.screen.setup).toBe('idle');
		expect(w.screen.documents).toBeNull();
	});
});

describe('periodic loads', () => {
	function clock() {
		const pending = new Map<number, { fn: () => void; ms: number }>();
		let next = 1;
		return {
			pending,
			timers: {
				setTimeout: (fn: () => void, ms: number) => (pending.set(next, { fn, ms }), next++),
				clearTimeout: (h: unknown) => void pending.delete(h as number)
			},
			fire() {
				const [[id, t]] = [...pending.entries()] as [[number, { fn: () => void; ms: number }]];
				pending.delete(id);
				t.fn();
			}
		};
	}

	it.each([
		['a document being read: every 2 s', { ...READY }, [{ id: 'a', status: 'processing' }], 2000],
		[
			'sync on: every 20 s',
			{ ...READY, syncOn: true },
			[{ id: 'a', status: 'ready', summary: 's' }],
			20000
		],
		[
			'nothing to wait for: no timer',
			{ ...READY },
			[{ id: 'a', status: 'ready', summary: 's' }],
			null
		]
	])('%s', async (_name, status, docs, wait) => {
		const c = clock();
		const w = world([status], { documents: vi.fn(async () => readDocuments(docs)) });
		(w.screen.deps as { timers: unknown }).timers = c.timers;
		await w.screen.refresh();
		expect([...c.pending.values()].map((t) => t.ms)).toEqual(wait === null ? [] : [wait]);
		if (wait === null) return;
		c.fire();
		await flush();
		expect(w.api.documents).toHaveBeenCalledTimes(2);
		expect(c.pending.size).toBe(1);
		w.screen.close();
		expect(c.pending.size).toBe(0);
	});

	it('a slow load is never overlapped; a failure of a periodic load is silent', async () => {
		const c = clock();
		let release!: () => void;
		const documents = vi
			.fn()
			.mockResolvedValueOnce(readDocuments([{ id: 'a', status: 'queued' }]))
			.mockImplementationOnce(() => new Promise((_ok, no) => (release = () => no('spento'))));
		const w = world([READY], { documents });
		(w.screen.deps as { timers: unknown }).timers = c.timers;
		await w.screen.refresh();
		c.fire();
		expect(documents).toHaveBeenCalledTimes(2);
		// While the second load runs, nothing else is scheduled.
		expect(c.pending.size).toBe(0);
		release();
		await flush();
		expect(w.screen.documents?.map((d) => d.id)).toEqual(['a']);
		expect([...c.pending.values()].map((t) => t.ms)).toEqual([2000]);
	});
});
