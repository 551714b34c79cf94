import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
	AccountPoller,
	POLL_MS,
	WAIT_LIMIT_MS,
	type AccountPollerDeps
} from './account-poller.svelte';
import type { ToolsView } from './types';

const view = (connected: boolean, at: number): ToolsView => ({
	tools: [],
	prompts: [],
	connection: { connected, at },
	claude: { name: 'x', hasKey: false },
	configured: true
});

let clock = 0;
let answer: () => Promise<ToolsView>;
let events: string[];
let taken: ToolsView[];
function poller(overrides: Partial<AccountPollerDeps> = {}) {
	return new AccountPoller({
		view: () => answer(),
		connect: async () => ({ url: 'https://accounts.test/sign-in' }),
		openUrl: async (url) => void events.push(`open ${url}`),
		connected: (v) => {
			events.push('connected');
			taken.push(v);
		},
		timedOut: () => void events.push('timeout'),
		failed: (e) => void events.push(`failed ${String(e)}`),
		now: () => clock,
		...overrides
	});
}
const tick = async () => {
	clock += POLL_MS;
	await vi.advanceTimersByTimeAsync(POLL_MS);
};

beforeEach(() => {
	vi.useFakeTimers();
	clock = 0;
	events = [];
	taken = [];
	answer = async () => view(false, 0);
});
afterEach(() => vi.useRealTimers());

describe('account polling', () => {
	it('takes the view once it shows a newer connection', async () => {
		const p = poller();
		await p.connect(100);
		expect(p.waiting).toBe(true);
		await tick();
		answer = async () => view(true, 100);
		await tick();
		expect(events).toEqual(['open https://accounts.test/sign-in']);
		answer = async () => view(true, 200);
		await tick();
		expect(events.at(-1)).toBe('connected');
		expect(taken[0]?.connection?.at).toBe(200);
		expect(p.waiting).toBe(false);
		await tick();
		expect(events.filter((e) => e === 'connected')).toHaveLength(1);
	});

	it('a failed request is no news; after ten minutes it gives up', async () => {
		answer = async () => {
			throw new Error('offline');
		};
		const p = poller();
		await p.connect(0);
		while (clock <= WAIT_LIMIT_MS) await tick();
		expect(events.at(-1)).toBe('timeout');
		expect(p.waiting).toBe(false);
	});

	it('a connect that fails ends the flow with its message', async () => {
		const p = poller({
			connect: async () => {
				throw 'no account link';
			}
		});
		await p.connect(0);
		expect(events).toEqual(['failed no account link']);
		expect(p.waiting).toBe(false);
	});

	it('after the screen moves on, a late answer of the old activation is dropped', async () => {
		let release!: (v: ToolsView) => void;
		answer = () => new Promise((r) => (release = r));
		const p = poller();
		await p.connect(0);
		await tick();
		p.close();
		release(view(true, 500));
		await vi.advanceTimersByTimeAsync(POLL_MS * 3);
		expect(taken).toEqual([]);
		expect(events).toEqual(['open https://accounts.test/sign-in']);
	});

	it('a second connect replaces the first polling', async () => {
		const p = poller();
		await p.connect(0);
		await p.connect(0);
		answer = async () => view(true, 1);
		await tick();
		expect(events.filter((e) => e === 'connected')).toHaveLength(1);
	});
});
