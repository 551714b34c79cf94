// The product API's connected-tools paths for one activation: the client's
// under "/tools/<company>/<instance>", the staff's under "/admin/tools/…".
// Every segment from data is encoded; failures throw with the server's message.
import type { RequestInitLike } from '$lib/api/request';
import { numericId } from '$lib/api/acting.svelte';
import { jsonBody, seg } from '$lib/api/request';
import type { RunReport, SavedPrompt, SavedPromptArg, StartAnswer } from './prompt-runner.svelte';
import type { CallRecord, CallResult, PromptRunRecord, ToolsView } from './types';

/** A saved prompt as the staff sends it (created or updated). */
export interface PromptPayload {
	name: string;
	title: string;
	description: string;
	body: string;
	visible: boolean;
	args: {
		name: string;
		label: string;
		type: SavedPromptArg['type'];
		required: boolean;
		options?: string[];
	}[];
}

/** The connection settings a save sends; "secret" only when one was typed. */
export interface SetupPayload {
	url: string;
	auth: string;
	headerName: string;
	clientId: string;
	scope: string;
	secret?: string;
}

/** A save's answer: the stored settings, the server's error if it did not answer, its tool count. */
export interface SetupAnswer {
	admin: Record<string, unknown>;
	error?: string;
	tools: number;
}

export type ApiRequest = (path: string, init?: RequestInitLike) => Promise<Response>;

const isObject = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const ARG_TYPES = ['text', 'textarea', 'number', 'date', 'select'];

/** The saved prompts of a view that the screen can show; malformed ones are left out. */
export function readPrompts(list: unknown[]): SavedPrompt[] {
	return list.flatMap((p) => {
		if (!isObject(p) || typeof p.id !== 'number') return [];
		const args = (Array.isArray(p.args) ? p.args : []).flatMap((a) =>
			isObject(a) && typeof a.name === 'string'
				? [
						{
							name: a.name,
							label: typeof a.label === 'string' && a.label ? a.label : a.name,
							type: (ARG_TYPES.includes(String(a.type))
								? a.type
								: 'text') as SavedPromptArg['type'],
							required: a.required === true,
							...(Array.isArray(a.options) ? { options: a.options.map(String) } : {}),
							...(Array.isArray(a.optionLabels) ? { optionLabels: a.optionLabels.map(String) } : {})
						}
					]
				: []
		);
		const text = (v: unknown) => (typeof v === 'string' ? v : '');
		return [
			{
				id: p.id,
				name: text(p.name),
				title: text(p.title) || text(p.name),
				description: text(p.description),
				...(typeof p.visible === 'boolean' ? { visible: p.visible } : {}),
				...(typeof p.body === 'string' ? { body: p.body } : {}),
				args
			}
		];
	});
}

/** A view with every member the screen reads, whatever the server left out or mistyped. */
export function readView(value: unknown): ToolsView {
	const v = isObject(value) ? value : {};
	const claude = isObject(v.claude) ? v.claude : {};
	const connection = isObject(v.connection) ? v.connection : null;
	return {
		tools: Array.isArray(v.tools)
			? v.tools.filter(
					(t): t is ToolsView['tools'][number] => isObject(t) && typeof t.name === 'string'
				)
			: [],
		prompts: Array.isArray(v.prompts) ? v.prompts : [],
		connection: connection
			? {
					connected: connection.connected === true,
					...(typeof connection.at === 'number' ? { at: connection.at } : {}),
					...(typeof connection.by === 'string' ? { by: connection.by } : {})
				}
			: null,
		claude: {
			name: typeof claude.name === 'string' ? claude.name : '',
			hasKey: claude.hasKey === true
		},
		configured: v.configured === true,
		...(isObject(v.admin) ? { admin: v.admin } : {})
	};
}

export function createToolsApi(request: ApiRequest, companyId: string, instance: string) {
	// The console knows companies by their full id, the API by the number at its end.
	const company = seg(numericId(companyId));
	const base = `/tools/${company}/${seg(instance)}`;
	const staff = `/admin/tools/${company}/${seg(instance)}`;
	const json = async (path: string, init?: RequestInitLike) =>
		(await (await request(path, init)).json()) as unknown;

	return {
		view: async (lang: string, signal?: AbortSignal): Promise<ToolsView> =>
			readView(await json(`${base}?lang=${seg(lang)}`, signal ? { signal } : {})),
		call: async (tool: string, args: Record<string, unknown>): Promise<CallResult> => {
			const result = await json(`${base}/call`, { method: 'POST', ...jsonBody({ tool, args }) });
			return isObject(result) ? (result as CallResult) : {};
		},
		startRun: async (
			promptId: number,
			args: Record<string, string>,
			lang: string
		): Promise<StartAnswer> =>
			(await json(`${base}/prompts/${seg(promptId)}/run`, {
				method: 'POST',
				...jsonBody({ args, lang })
			})) as StartAnswer,
		finishRun: async (run: string | number, report: RunReport): Promise<void> =>
			void (await request(`${base}/runs/${seg(run)}`, { method: 'POST', ...jsonBody(report) })),
		runs: async (lang: string): Promise<PromptRunRecord[]> => {
			const body = await json(`${base}/runs?lang=${seg(lang)}`);
			return isObject(body) && Array.isArray(body.runs) ? (body.runs as PromptRunRecord[]) : [];
		},
		connect: async (): Promise<{ url: string }> => {
			const body = await json(`${base}/connect`, { method: 'POST' });
			const url = isObject(body) && typeof body.url === 'string' ? body.url : '';
			if (!url) throw new Error('quilo-api: no sign-in address');
			return { url };
		},
		disconnect: async (): Promise<void> =>
			void (await request(`${base}/connect`, { method: 'DELETE' })),
		claudeKey: async (): Promise<{ name: string; url: string; key: string }> => {
			const body = await json(`${base}/claude`, { method: 'POST' });
			const text = (v: unknown) => (typeof v === 'string' ? v : '');
			const b = isObject(body) ? body : {};
			return { name: text(b.name), url: text(b.url), key: text(b.key) };
		},
		claudeRevoke: async (): Promise<void> =>
			void (await request(`${base}/claude`, { method: 'DELETE' })),
		createPrompt: async (prompt: PromptPayload): Promise<void> =>
			void (await request(`${staff}/prompts`, { method: 'POST', ...jsonBody(prompt) })),
		updatePrompt: async (id: number, prompt: PromptPayload): Promise<void> =>
			void (await request(`${staff}/prompts/${seg(id)}`, { method: 'PUT', ...jsonBody(prompt) })),
		deletePrompt: async (id: number): Promise<void> =>
			void (await request(`${staff}/prompts/${seg(id)}`, { method: 'DELETE' })),
		setup: async (settings: SetupPayload): Promise<SetupAnswer> => {
			const body = await json(staff, { method: 'PUT', ...jsonBody(settings) });
			const b = isObject(body) ? body : {};
			return {
				admin: isObject(b.admin) ? b.admin : {},
				...(typeof b.error === 'string' && b.error ? { error: b.error } : {}),
				tools: isObject(b.admin) && Array.isArray(b.admin.tools) ? b.admin.tools.length : 0
			};
		},
		refresh: async (): Promise<void> =>
			void (await request(`${staff}/refresh`, { method: 'POST' })),
		visible: async (names: string[] | null): Promise<void> =>
			void (await request(`${staff}/visible`, { method: 'PUT', ...jsonBody({ visible: names }) })),
		promptOnly: async (names: string[]): Promise<void> =>
			void (await request(`${staff}/prompt-only`, {
				method: 'PUT',
				...jsonBody({ tools: names })
			})),
		calls: async (): Promise<CallRecord[]> => {
			const body = await json(`${base}/calls`);
			return isObject(body) && Array.isArray(body.calls) ? (body.calls as CallRecord[]) : [];
		}
	};
}

export type ToolsApi = ReturnType<typeof createToolsApi>;
