// Requests of the messaging-agent console: the agent itself (`agentApi`) and
// the people around a Telegram bot (`botPeopleApi`). Every id, version and
// name from data is encoded as one path segment; customers reach only the
// paths under "/wa", staff also those under "/admin/wa".
import type { Requester } from '$lib/api/request';
import { jsonBody, query, seg } from '$lib/api/request';
import type { AgentView } from './types';

type ApiRequest = Requester['apiRequest'];

const json = async <T>(response: Response): Promise<T> => (await response.json()) as T;

export type AgentApi = ReturnType<typeof createAgentApi>;
export type BotPeopleApi = ReturnType<typeof createBotPeopleApi>;

export function createAgentApi(apiRequest: ApiRequest) {
	const a = (co: string, inst: string) => `/wa/${seg(co)}/${seg(inst)}`;
	const s = (co: string, inst: string) => `/admin/wa/${seg(co)}/${seg(inst)}`;
	const send = async (path: string, method: string, body?: unknown): Promise<Response> =>
		apiRequest(path, body === undefined ? { method } : { method, ...jsonBody(body) });
	const none = async (path: string, method: string, body?: unknown): Promise<void> => {
		await send(path, method, body);
	};

	return {
		view: async (co: string, inst: string) => json<AgentView>(await apiRequest(a(co, inst))),
		setAi: (co: string, inst: string, enabled: boolean) =>
			none(`${a(co, inst)}/ai`, 'POST', { enabled }),
		request: (co: string, inst: string, kind: string, data: unknown) =>
			none(`${a(co, inst)}/requests`, 'POST', { kind, data }),
		notice: (
			co: string,
			inst: string,
			notice: { text: string; startsOn: string; endsOn: string }
		) => none(`${a(co, inst)}/notices`, 'POST', notice),
		setPriceUse: (
			co: string,
			inst: string,
			change: Partial<{ priceField: string; sayPrice: boolean; sayStock: boolean }>
		) => none(`${a(co, inst)}/catalog`, 'PUT', change),
		signupLink: async (co: string, inst: string) =>
			json<{ url: string }>(await send(`${a(co, inst)}/signup-link`, 'POST')),
		admin: async (co: string, inst: string) => json<AgentView>(await apiRequest(s(co, inst))),
		update: (co: string, inst: string, patch: Record<string, unknown>) =>
			none(s(co, inst), 'PATCH', patch),
		anthropicKey: (co: string, inst: string, key: string | null) =>
			none(`${s(co, inst)}/anthropic`, 'PUT', { key }),
		calendar: (co: string, inst: string, cal: { user: string; event: string; key?: string }) =>
			none(`${s(co, inst)}/calendar`, 'PUT', cal),
		saveDraft: async (co: string, inst: string, content: unknown, rules: string) =>
			json<unknown>(await send(`${s(co, inst)}/draft`, 'PUT', { content, rules })),
		publish: async (co: string, inst: string) =>
			json<{ version: number }>(await send(`${s(co, inst)}/publish`, 'POST')),
		restore: async (co: string, inst: string, version: number | string) =>
			json<unknown>(await send(`${s(co, inst)}/restore/${seg(version)}`, 'POST')),
		setRequest: (id: string, status: string, reason?: string) =>
			none(`/admin/wa/requests/${seg(id)}`, 'PATCH', { status, reason }),
		setNotice: (co: string, inst: string, id: string, status: string, reason?: string) =>
			none(`${s(co, inst)}/notices/${seg(id)}`, 'PATCH', { status, reason }),
		// "unpause" answers nothing; "test" answers the reply.
		worker: async (co: string, inst: string, action: string, body: unknown): Promise<unknown> => {
			const answer = await (
				await send(`${s(co, inst)}/worker/${seg(action)}`, 'POST', body)
			).text();
			return answer ? (JSON.parse(answer) as unknown) : null;
		},
		meta: async (co: string, inst: string) =>
			json<unknown>(await apiRequest(`${s(co, inst)}/meta`)),
		reachable: async (co: string, inst: string, waba?: string) =>
			json<{ wabas: unknown[]; notes: unknown[] }>(
				await apiRequest(`${s(co, inst)}/meta/numbers${query({ waba })}`)
			),
		setProfile: (co: string, inst: string, profile: Record<string, unknown>) =>
			none(`${s(co, inst)}/meta/profile`, 'PUT', profile),
		setPhoto: async (
			co: string,
			inst: string,
			file: { type: string; arrayBuffer(): Promise<ArrayBuffer> }
		): Promise<void> => {
			await apiRequest(`${s(co, inst)}/meta/photo`, {
				method: 'PUT',
				headers: { 'Content-Type': file.type || 'application/octet-stream' },
				body: new Uint8Array(await file.arrayBuffer())
			});
		},
		createTemplate: (co: string, inst: string, template: Record<string, unknown>) =>
			none(`${s(co, inst)}/meta/templates`, 'POST', template),
		deleteTemplate: (co: string, inst: string, name: string) =>
			none(`${s(co, inst)}/meta/templates/${seg(name)}`, 'DELETE'),
		subscribe: (co: string, inst: string) => none(`${s(co, inst)}/meta/subscribe`, 'POST'),
		tgConnect: (co: string, inst: string, token: string) =>
			none(`${s(co, inst)}/telegram`, 'PUT', { token }),
		tgDisconnect: (co: string, inst: string) => none(`${s(co, inst)}/telegram`, 'DELETE'),
		tgTeamCode: async (co: string, inst: string) =>
			json<{ command: string }>(await send(`${s(co, inst)}/telegram/team`, 'POST')),
		tgTeamUnlink: (co: string, inst: string) => none(`${s(co, inst)}/telegram/team`, 'DELETE')
	};
}

export function createBotPeopleApi(apiRequest: ApiRequest) {
	const a = (co: string, inst: string) => `/wa/${seg(co)}/${seg(inst)}/tg`;
	const none = async (path: string, method: string, body?: unknown): Promise<void> => {
		await apiRequest(path, body === undefined ? { method } : { method, ...jsonBody(body) });
	};
	return {
		people: async (co: string, inst: string) =>
			json<{ members: unknown[]; invites: unknown[] }>(await apiRequest(`${a(co, inst)}/people`)),
		invite: (co: string, inst: string, role: string) =>
			none(`${a(co, inst)}/invites`, 'POST', { role }),
		dropInvite: (co: string, inst: string, code: string) =>
			none(`${a(co, inst)}/invites/${seg(code)}`, 'DELETE'),
		setRole: (co: string, inst: string, chatId: string | number, role: string) =>
			none(`${a(co, inst)}/members/${seg(chatId)}`, 'PATCH', { role }),
		removeMember: (co: string, inst: string, chatId: string | number) =>
			none(`${a(co, inst)}/members/${seg(chatId)}`, 'DELETE'),
		approvals: async (co: string, inst: string) =>
			json<{ approvals: unknown[] }>(await apiRequest(`${a(co, inst)}/approvals`)),
		decide: (co: string, inst: string, id: string, decision: 'approved' | 'rejected') =>
			none(`${a(co, inst)}/approvals/${seg(id)}`, 'POST', { decision }),
		expenses: async (co: string, inst: string) =>
			json<{ expenses: unknown[] }>(await apiRequest(`${a(co, inst)}/expenses`)),
		receipt: async (co: string, inst: string, id: string) =>
			new Uint8Array(
				await (await apiRequest(`${a(co, inst)}/expenses/${seg(id)}/receipt`)).arrayBuffer()
			),
		mcp: async (co: string, inst: string) =>
			json<{ servers: unknown[] }>(await apiRequest(`/admin/wa/${seg(co)}/${seg(inst)}/tg/mcp`))
	};
}
