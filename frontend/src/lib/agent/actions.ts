// The changes several tabs share: each applies itself to the shown view at
// once, sends its request, and on failure puts the view back (or reloads it
// when another change or load landed meanwhile, so no stale copy returns).
import type { AgentApi } from './agent-api';
import type { AgentConsoleState } from './state.svelte';
import { tempId } from './temp-ids';
import { type AgentView, isStaffView, rec, records, type Rec } from './types';

export interface Notify {
	success(message: string): void;
	error(message: string, description?: string, duration?: number): void;
}

export interface ActionWords {
	sent: () => string;
	paused: () => string;
	resumed: () => string;
	pauseFailed: () => string;
	resumeFailed: () => string;
	unpaused: () => string;
}

const message = (error: unknown): string =>
	error instanceof Error ? error.message : String(error);
const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;
const nowSeconds = () => Math.floor(Date.now() / 1000);

export function createAgentActions(
	state: AgentConsoleState,
	api: AgentApi,
	notify: Notify,
	words: ActionWords
) {
	const co = () => state.companyId;
	const inst = () => state.instance;
	const staff = () => isStaffView(state.view);

	async function change(
		apply: (view: AgentView) => void,
		send: () => Promise<unknown>,
		success?: () => string
	): Promise<boolean> {
		if (!state.view) return false;
		const copy = clone(state.view);
		apply(state.view);
		const mine = state.touched();
		try {
			await send();
		} catch (error) {
			if (state.version === mine) {
				state.view = copy;
				state.touched();
			} else void state.load();
			notify.error(message(error));
			return false;
		}
		if (success) notify.success(success());
		void state.load();
		return true;
	}

	return {
		change,

		async setAi(enabled: boolean): Promise<boolean> {
			if (!state.view) return false;
			try {
				await api.setAi(co(), inst(), enabled);
			} catch (error) {
				notify.error(enabled ? words.resumeFailed() : words.pauseFailed(), message(error), 10_000);
				return false;
			}
			const number = rec(state.view.number);
			number.aiEnabled = enabled;
			number.aiPausedBy = enabled ? null : staff() ? 'quilo' : 'client';
			number.aiPausedAt = enabled ? null : nowSeconds();
			state.view.number = number;
			state.touched();
			notify.success(enabled ? words.resumed() : words.paused());
			void state.load();
			return true;
		},

		/** A request of the client; `success` overrides the default sent text. */
		request: (kind: string, data: unknown, success: () => string = words.sent) =>
			change(
				(view) => {
					const now = nowSeconds();
					view.requests = [
						{
							id: tempId('s'),
							kind,
							data,
							status: 'sent',
							reason: null,
							author: view.me ?? null,
							createdAt: now,
							updatedAt: now
						},
						...records(view.requests)
					];
				},
				() => api.request(co(), inst(), kind, data),
				success
			),

		notice: (notice: { text: string; startsOn: string; endsOn: string }) =>
			change(
				(view) => {
					view.notices = [
						...records(view.notices),
						{
							id: tempId('ms'),
							...notice,
							status: staff() ? 'approved' : 'proposed',
							reason: null
						}
					];
				},
				() => api.notice(co(), inst(), notice),
				words.sent
			),

		decideRequest: (id: string, status: string, reason?: string) =>
			change(
				(view) => setStatus(records(view.requests), id, status, reason),
				() => api.setRequest(id, status, reason)
			),

		decideNotice: (id: string, status: string, reason?: string) =>
			change(
				(view) => setStatus(records(view.notices), id, status, reason),
				() => api.setNotice(co(), inst(), id, status, reason)
			),

		setPriceUse: (member: 'priceField' | 'sayPrice' | 'sayStock', value: string | boolean) =>
			change(
				(view) => {
					view.catalog = { ...rec(view.catalog), [member]: value };
				},
				() => api.setPriceUse(co(), inst(), { [member]: value })
			),

		async unpause(contact: string): Promise<boolean> {
			try {
				await api.worker(co(), inst(), 'unpause', { contact });
			} catch (error) {
				notify.error(message(error));
				return false;
			}
			notify.success(words.unpaused());
			void state.load();
			return true;
		}
	};
}

function setStatus(list: Rec[], id: string, status: string, reason?: string) {
	const found = list.find((r) => r.id === id);
	if (!found) return;
	found.status = status;
	found.reason = reason ?? null;
}

export type AgentActions = ReturnType<typeof createAgentActions>;
