import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	badgeCount,
	ERROR,
	ModuleScreenState,
	startRefresh,
	type ModuleStateDeps
} from './module-state';
import { localSeenStorage } from './seen';
import type { Block, BlockData } from './types';

const block = (key: string, type = 'notes', visibility = 'client_write'): Block =>
	({ key, type, title: { it: key }, description: {}, visibility }) as Block;

const answer = (key: string, times: number[], extra: Record<string, unknown> = {}) => ({
	block: { key, type: 'notes', title: { it: key }, visibility: 'client_write' },
	items: times.map((t, i) => ({ id: `i${i}`, data: {}, createdAt: t, updatedAt: t })),
	role: 'client',
	me: 'c1',
	canWrite: true,
	...extra
});

/** A server whose answers the test releases one by one. */
function deferredServer() {
	const pending: Array<{
		key: string;
		resolve: (v: unknown) => void;
		reject: (e: unknown) => void;
	}> = [];
	return {
		pending,
		get: (_c: string, _i: string, key: string) =>
			new Promise((resolve, reject) => pending.push({ key, resolve, reject })),
		take(key: string) {
			const at = pending.findIndex((p) => p.key === key);
			if (at < 0) throw new Error(`no request for ${key}`);
			return pending.splice(at, 1)[0]!;
		}
	};
}

function memoryStorage(initial: Record<string, string> = {}) {
	const map = new Map(Object.entries(initial));
	return {
		map,
		getItem: (k: string) => map.get(k) ?? null,
		setItem: (k: string, v: string) => void map.set(k, v)
	};
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(storage = memoryStorage(), overrides: Partial<ModuleStateDeps> = {}) {
	const server = deferredServer();
	const report = vi.fn();
	const state = new ModuleScreenState({
		get: server.get,
		seen: (c, i) => localSeenStorage(c, i, () => storage),
		hasView: (type) => type !== 'mystery',
		changed: () => {},
		report,
		...overrides
	});
	return { state, server, storage, report };
}

describe('opening a module instance', () => {
	it.each([
		['a wanted key that exists', 'b', 'b'],
		['a wanted key no block has', 'zz', 'a'],
		['no wanted key', null, 'a']
	])('%s', (_name, wanted, selected) => {
		const { state } = setup();
		state.open('42', 'm1', [block('a'), block('b')], wanted);
		expect(state.selected).toBe(selected);
	});

	it('selects nothing without blocks', () => {
		const { state } = setup();
		state.open('42', 'm1', [], null);
		expect(state.selected).toBe('');
	});

	it('fetches every viewable block except automations, the selected one once', () => {
		const { state, server } = setup();
		state.open(
			'42',
			'm1',
			[block('a'), block('b', 'automations'), block('c', 'mystery'), block('d', 'files')],
			null
		);
		expect(server.pending.map((p) => p.key).sort()).toEqual(['a', 'd']);
	});
});

describe('fetching', () => {
	it('keeps only the latest request of a block; earlier callers wait for it', async () => {
		const { state, server } = setup();
		state.open('42', 'm1', [block('a')], null);
		const first = server.take('a');
		const again = state.fetch('a');
		const second = server.take('a');
		first.resolve(answer('a', [1]));
		let settled = false;
		void again.then(() => (settled = true));
		await flush();
		expect(state.cache.get('a')).toBeUndefined();
		second.resolve(answer('a', [2]));
		await again;
		expect(settled).toBe(true);
		expect((state.cache.get('a') as BlockData).items[0]!.createdAt).toBe(2);
	});

	it('never replaces loaded data with an error; an error is stored when nothing was loaded', async () => {
		const { state, server } = setup();
		state.open('42', 'm1', [block('a'), block('b')], null);
		server.take('a').resolve(answer('a', [5]));
		server.take('b').reject(new Error('boom'));
		await flush();
		expect(state.cache.get('b')).toBe(ERROR);
		const refresh = state.fetch('a');
		server.take('a').reject(new Error('offline'));
		await refresh;
		expect((state.cache.get('a') as BlockData).items).toHaveLength(1);
	});

	it('drops answers that arrive after the module instance changed', async () => {
		const { state, server } = setup();
		state.open('42', 'm1', [block('a')], null);
		const old = server.take('a');
		state.open('42', 'm2', [block('a')], null);
		old.resolve(answer('a', [9]));
		await flush();
		expect(state.cache.get('a')).toBeUndefined();
		server.take('a').resolve(answer('a', [3]));
		await flush();
		expect((state.cache.get('a') as BlockData).items[0]!.createdAt).toBe(3);
	});

	it('reports an answer that is not block data once, as a load error', async () => {
		const { state, server, report } = setup();
		state.open('42', 'm1', [block('a')], null);
		server.take('a').resolve({ nonsense: true });
		await flush();
		void state.fetch('a');
		server.take('a').resolve('<html>');
		await flush();
		expect(state.cache.get('a')).toBe(ERROR);
		expect(report).toHaveBeenCalledTimes(1);
		expect(report.mock.calls[0]![0]).toBe('a');
	});

	it('reads missing or wrong-typed members with their defaults', async () => {
		const { state, server } = setup();
		state.open('42', 'm1', [block('a', 'files', 'admin')], null);
		server.take('a').resolve({
			block: { key: 'a', visibility: 'everyone' },
			items: [{ id: 7, data: 'x', createdAt: 'soon' }, null, { data: {} }],
			canWrite: 'yes'
		});
		await flush();
		const data = state.cache.get('a') as BlockData;
		expect(data.block.type).toBe('files');
		expect(data.block.visibility).toBe('admin');
		expect(data.items).toEqual([
			{
				id: '7',
				data: {},
				position: 0,
				authorRole: 'client',
				authorCustomerId: null,
				createdAt: 0,
				updatedAt: 0
			}
		]);
		expect([data.role, data.canWrite, data.canMoveAll, data.me]).toEqual([
			'client',
			false,
			false,
			null
		]);
	});
});

describe('seen markers and dots', () => {
	const key = (b: string) => `quilo:seen:42:m1:${b}`;

	it('a first visit stores the newest time as seen, so no dot shows', async () => {
		const { state, server, storage } = setup();
		state.open('42', 'm1', [block('a'), block('b')], null);
		server.take('a').resolve(answer('a', [10]));
		server.take('b').resolve(answer('b', [20, 30]));
		await flush();
		expect(storage.map.get(key('b'))).toBe('30');
		expect(state.unread('b')).toBe(false);
		void state.fetch('b');
		server.take('b').resolve(answer('b', [20, 30, 40]));
		await flush();
		expect(state.unread('b')).toBe(true);
		expect(state.unread('a')).toBe(false);
		state.select('b');
		expect(state.unread('b')).toBe(false);
		expect(storage.map.get(key('b'))).toBe('40');
	});

	it.each([
		['a marker that is not a number reads 0', 'garbage', true],
		['a stored marker newer than the items', '100', false]
	])('%s', async (_name, stored, dot) => {
		const { state, server } = setup(memoryStorage({ [key('b')]: stored }));
		state.open('42', 'm1', [block('a'), block('b')], null);
		server.take('a').resolve(answer('a', []));
		server.take('b').resolve(answer('b', [50]));
		await flush();
		expect(state.unread('b')).toBe(dot);
	});

	it('failing storage gives no marker and throws nothing', async () => {
		const broken = {
			getItem: () => {
				throw new Error('denied');
			},
			setItem: () => {
				throw new Error('denied');
			}
		};
		const { state, server } = setup(broken as never);
		state.open('42', 'm1', [block('a'), block('b')], null);
		server.take('a').resolve(answer('a', [1]));
		server.take('b').resolve(answer('b', [2]));
		await flush();
		expect(state.seenTable.get('b')).toBe(2);
		expect(state.unread('b')).toBe(false);
	});

	it('an error is never recorded as seen and shows no dot', async () => {
		const { state, server, storage } = setup(memoryStorage({ [key('b')]: '1' }));
		state.open('42', 'm1', [block('a'), block('b')], null);
		server.take('b').reject(new Error('x'));
		await flush();
		expect(state.unread('b')).toBe(false);
		expect(storage.map.get(key('b'))).toBe('1');
	});
});

describe('badges', () => {
	const form = (answers: Record<string, unknown> | undefined): BlockData => ({
		block: {
			...block('f', 'form'),
			questions: [{ key: 'a' }, { key: 'b' }, { key: 'c' }, 'broken']
		},
		items: answers
			? [
					{
						id: '1',
						data: { answers },
						position: 0,
						authorRole: 'client',
						authorCustomerId: 'c',
						createdAt: 0,
						updatedAt: 0
					}
				]
			: [],
		role: 'client',
		me: 'c',
		canWrite: true,
		canMoveAll: false
	});
	const questions: BlockData = {
		block: block('q', 'questions'),
		items: [
			{ source: 'client', status: 'open' },
			{ source: 'client', status: 'answered' },
			{ status: 'open' },
			{},
			{ status: 'answered' }
		].map((data, i) => ({
			id: `${i}`,
			data,
			position: 0,
			authorRole: 'admin',
			authorCustomerId: null,
			createdAt: 0,
			updatedAt: 0
		})),
		role: 'client',
		me: 'c',
		canWrite: true,
		canMoveAll: false
	};

	it.each([
		['form without an answer item', form(undefined), 'client', 4],
		['form with blank and missing answers', form({ a: 'yes', b: '   ', c: 3 }), 'client', 3],
		['questions for a client: open staff questions', questions, 'client', 2],
		['questions for staff: open client questions and answers to read', questions, 'admin', 2],
		['notes never', { ...questions, block: block('n') }, 'admin', 0],
		['an error', ERROR, 'client', 0]
	] as const)('%s', (_name, data, role, count) => {
		expect(badgeCount(data, role)).toBe(count);
	});
});

describe('refresh', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it('every 5 minutes fetches the selected block and cached forms; focus fetches all, at most every 5 s', async () => {
		const get = vi.fn(async (_c: string, _i: string, key: string) =>
			answer(key, [1], { block: { key, type: key === 'f' ? 'form' : 'notes' } })
		);
		const { state } = setup(memoryStorage(), { get });
		const blocks = [block('a'), block('f', 'form'), block('n')];
		state.open('42', 'm1', blocks, null);
		await vi.advanceTimersByTimeAsync(0);
		get.mockClear();
		let hidden = false;
		let focus = () => {};
		const stop = startRefresh(state, {
			hidden: () => hidden,
			now: () => Date.now(),
			onFocus: (l) => ((focus = l), () => {})
		});
		await vi.advanceTimersByTimeAsync(300_000);
		expect(get.mock.calls.map((c) => c[2]).sort()).toEqual(['a', 'f']);
		get.mockClear();
		focus();
		focus();
		expect(get.mock.calls.map((c) => c[2]).sort()).toEqual(['a', 'f', 'n']);
		get.mockClear();
		await vi.advanceTimersByTimeAsync(5_000);
		hidden = true;
		focus();
		await vi.advanceTimersByTimeAsync(300_000);
		expect(get).not.toHaveBeenCalled();
		stop();
	});
});
