import { describe, expect, it, vi } from 'vitest';
import { createAgentActions } from './actions';
import type { AgentApi } from './agent-api';
import { AgentConsoleState } from './state.svelte';
import type { AgentView } from './types';

function deferred<T = void>() {
	let resolve!: (v: T) => void;
	let reject!: (e: unknown) => void;
	const promise = new Promise<T>((ok, no) => ((resolve = ok), (reject = no)));
	return { promise, resolve, reject };
}

const words = {
	sent: () => 'sent',
	paused: () => 'paused',
	resumed: () => 'resumed',
	pauseFailed: () => 'pauseFailed',
	resumeFailed: () => 'resumeFailed',
	unpaused: () => 'unpaused'
};

function setup(server: AgentView, api: Partial<AgentApi> = {}) {
	const source = {
		view: vi.fn(async () => structuredClone(server)),
		admin: vi.fn(async () => structuredClone(server))
	};
	const state = new AgentConsoleState(source);
	const notify = { success: vi.fn(), error: vi.fn() };
	const actions = createAgentActions(state, api as AgentApi, notify, words);
	return { state, notify, actions, source };
}

const view = (): AgentView => ({
	me: { name: 'Anna' },
	number: { aiEnabled: true },
	requests: [{ id: 'r1', status: 'sent' }],
	notices: []
});

describe('optimistic change', () => {
	it('shows the change at once, confirms it and reloads', async () => {
		const sent = deferred();
		const { state, notify, actions, source } = setup(view(), {
			request: vi.fn(() => sent.promise)
		});
		await state.open('42', 'wa-1', 'client');
		const done = actions.request('faq', { items: [] });
		expect((state.view?.requests as { id: string }[])[0]?.id).toMatch(/^tmp-/);
		sent.resolve();
		expect(await done).toBe(true);
		expect(notify.success).toHaveBeenCalledWith('sent');
		expect(source.view).toHaveBeenCalledTimes(2);
	});

	it('puts the view back when the request fails and nothing else landed', async () => {
		const { state, notify, actions } = setup(view(), {
			request: vi.fn(async () => {
				throw new Error('<b>rete</b> assente');
			})
		});
		await state.open('42', 'wa-1', 'client');
		expect(await actions.request('faq', {})).toBe(false);
		expect(state.view?.requests).toEqual([{ id: 'r1', status: 'sent' }]);
		expect(notify.error).toHaveBeenCalledWith('<b>rete</b> assente');
	});

	it('reloads instead of restoring when another change landed meanwhile', async () => {
		const first = deferred();
		const { state, actions, source } = setup(view(), {
			setRequest: vi.fn(() => first.promise),
			notice: vi.fn(async () => {})
		});
		await state.open('42', 'wa-1', 'admin');
		const deciding = actions.decideRequest('r1', 'published');
		await actions.notice({ text: 'Chiuso', startsOn: '2026-08-10', endsOn: '2026-08-11' });
		const loads = source.admin.mock.calls.length;
		first.reject(new Error('no'));
		expect(await deciding).toBe(false);
		// The decided request is not shown open again from a stale copy: the view is read anew.
		expect(source.admin.mock.calls.length).toBe(loads + 1);
	});

	it('does nothing without a view', async () => {
		const { actions } = setup(view(), { request: vi.fn() });
		expect(await actions.request('faq', {})).toBe(false);
	});
});

describe('pause and resume', () => {
	it('records who paused on success', async () => {
		const { state, actions, notify } = setup(
			{ ...view(), draft: {} },
			{ setAi: vi.fn(async () => {}) }
		);
		await state.open('42', 'wa-1', 'admin');
		expect(await actions.setAi(false)).toBe(true);
		expect(state.view?.number).toMatchObject({ aiEnabled: false, aiPausedBy: 'quilo' });
		expect(notify.success).toHaveBeenCalledWith('paused');
	});

	it('leaves the agent answering and warns for ten seconds on failure', async () => {
		const { state, actions, notify } = setup(view(), {
			setAi: vi.fn(async () => {
				throw new Error('injected 500');
			})
		});
		await state.open('42', 'wa-1', 'client');
		expect(await actions.setAi(false)).toBe(false);
		expect(state.view?.number).toMatchObject({ aiEnabled: true });
		expect(notify.error).toHaveBeenCalledWith('pauseFailed', 'injected 500', 10_000);
	});
});

describe('loading', () => {
	it('reads the staff view when a plain answer says admin without a draft', async () => {
		const source = {
			view: vi.fn(async () => ({ role: 'admin' }) as AgentView),
			admin: vi.fn(async () => ({ role: 'admin', draft: {} }) as AgentView)
		};
		const state = new AgentConsoleState(source);
		await state.open('42', 'wa-1', 'client');
		expect(source.admin).toHaveBeenCalledOnce();
		expect(state.view && 'draft' in state.view).toBe(true);
	});

	it('drops the answer of an older load', async () => {
		const slow = deferred<AgentView>();
		const source = {
			view: vi
				.fn()
				.mockReturnValueOnce(slow.promise)
				.mockResolvedValueOnce({ number: { displayName: 'B' } }),
			admin: vi.fn()
		};
		const state = new AgentConsoleState(source);
		const a = state.open('42', 'wa-1', 'client');
		const b = state.open('42', 'wa-2', 'client');
		await b;
		slow.resolve({ number: { displayName: 'A' } });
		await a;
		expect(state.view?.number).toEqual({ displayName: 'B' });
	});
});
