// The calls requests: configuration, the call list, starting, moving,
// joining, declining and cancelling calls, the ring-socket ticket and the
// company's contacts. Ids travel as single path segments.
import type { RequestInitLike } from '$lib/api/request';
import { jsonBody, query, seg } from '$lib/api/request';

/** The window event sent when the server says the call list changed. */
export const CALLS_CHANGED = 'quilo:calls-changed';

/** A call id: a UUID in lower-case hexadecimal. */
export const CALL_ID = /^[0-9a-f-]{36}$/;

export interface Person {
	id: string;
	name: string;
}

export interface CallRecord {
	id: string;
	company: string;
	kind: string;
	scheduledAt: number | null;
	startedAt: number | null;
	createdAt: number;
	status: string;
	mode: string;
	title: string;
	createdBy: Person;
	invitees: Person[];
}

export interface Contact {
	id: string;
	name: string;
	team: boolean;
}

export interface JoinAnswer {
	call: CallRecord;
	me: { id: string; team: boolean };
	iceServers: unknown[];
	ticket: string;
}

export interface NewCall {
	company: string;
	kind: 'ring' | 'scheduled';
	mode: 'audio' | 'video';
	invitees: string[];
	title?: string;
	scheduledAt?: number;
}

type ApiRequest = (path: string, init?: RequestInitLike) => Promise<Response>;
type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {};
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
const seconds = (v: unknown): number | null =>
	typeof v === 'number' && Number.isFinite(v) ? v : null;
const person = (v: unknown): Person => ({ id: str(rec(v).id), name: str(rec(v).name) });

export function toCall(raw: unknown): CallRecord | null {
	const r = rec(raw);
	const id = str(r.id);
	if (!id) return null;
	return {
		id,
		company: str(r.company),
		kind: str(r.kind),
		scheduledAt: seconds(r.scheduledAt),
		startedAt: seconds(r.startedAt),
		createdAt: seconds(r.createdAt) ?? 0,
		status: str(r.status),
		mode: str(r.mode),
		title: str(r.title),
		createdBy: person(r.createdBy),
		invitees: Array.isArray(r.invitees) ? r.invitees.map(person) : []
	};
}

function requireCall(raw: unknown): CallRecord {
	const call = toCall(raw);
	if (!call) throw new Error('quilo-api: call missing');
	return call;
}

/** The call sockets' address: the API origin as ws(s), then the ticket. */
export function socketUrl(apiOrigin: string, ticket: string): string {
	return `${apiOrigin.replace(/^http/, 'ws')}/app/calls/ws?t=${encodeURIComponent(ticket)}`;
}

/** Wait before reconnection attempt n: 1, 2, 4, 8, then 10 seconds. */
export function reconnectDelay(attempt: number): number {
	return Math.min(10_000, 1000 * 2 ** (Math.max(1, attempt) - 1));
}

export function createCallsApi(apiRequest: ApiRequest) {
	const json = async (path: string, init?: RequestInitLike): Promise<Rec> =>
		rec(await (await apiRequest(path, init)).json());
	return {
		/** The configuration, or null when calls are not set up (404). */
		config: async (): Promise<Rec | null> => {
			try {
				const body: unknown = await (await apiRequest('/calls/config')).json();
				return body && typeof body === 'object' ? (body as Rec) : null;
			} catch (error) {
				if ((error as { status?: unknown } | null)?.status === 404) return null;
				throw error;
			}
		},
		list: async (company?: string): Promise<CallRecord[]> => {
			const body = await json(`/calls${query({ company })}`);
			return (Array.isArray(body.calls) ? body.calls : [])
				.map(toCall)
				.filter((c): c is CallRecord => c !== null);
		},
		create: async (call: NewCall): Promise<CallRecord> => {
			const body: Rec = {
				company: call.company,
				kind: call.kind,
				mode: call.mode,
				invitees: call.invitees
			};
			if (call.title) body.title = call.title;
			if (call.kind === 'scheduled') body.scheduledAt = call.scheduledAt;
			return requireCall((await json('/calls', { method: 'POST', ...jsonBody(body) })).call);
		},
		get: async (id: string) => requireCall((await json(`/calls/${seg(id)}`)).call),
		move: async (id: string, scheduledAt: number) =>
			requireCall(
				(await json(`/calls/${seg(id)}`, { method: 'PATCH', ...jsonBody({ scheduledAt }) })).call
			),
		join: async (id: string): Promise<JoinAnswer> => {
			const body = await json(`/calls/${seg(id)}/join`, { method: 'POST' });
			const me = rec(body.me);
			return {
				call: requireCall(body.call),
				me: { id: str(me.id), team: me.team === true },
				iceServers: Array.isArray(body.iceServers) ? body.iceServers : [],
				ticket: str(body.ticket)
			};
		},
		decline: async (id: string): Promise<void> => {
			await apiRequest(`/calls/${seg(id)}/decline`, { method: 'POST' });
		},
		cancel: async (id: string): Promise<void> => {
			await apiRequest(`/calls/${seg(id)}`, { method: 'DELETE' });
		},
		phoneTicket: async (): Promise<string> =>
			str((await json('/calls/phone', { method: 'POST' })).ticket),
		people: async (company: string): Promise<Contact[]> => {
			const body = await json(`/people/${seg(company)}`);
			return (Array.isArray(body.people) ? body.people : [])
				.map((p) => ({ id: str(rec(p).id), name: str(rec(p).name), team: rec(p).team === true }))
				.filter((p) => p.id !== '');
		}
	};
}

export type CallsApi = ReturnType<typeof createCallsApi>;
