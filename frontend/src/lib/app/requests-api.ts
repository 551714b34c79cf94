// The requests between a company and the Quilo team, over the product API.
import type { FileLike } from '$lib/api/customer-api';
import type { RequestInitLike } from '$lib/api/request';
import { jsonBody, query, seg } from '$lib/api/request';

export interface ThreadContext {
	instance: string;
	module: string;
	label: string;
}

export interface Thread {
	id: string;
	subject: string;
	status: 'open' | 'closed';
	unread: boolean;
	lastMessageAt: number;
	lastAuthor: { name: string; role: string } | null;
	snippet: string;
	waitingSince?: number;
	context?: ThreadContext;
	messageCount: number;
}

export interface Attachment {
	id: string;
	name: string;
	type: string;
}

export interface Message {
	id: string;
	createdAt: number;
	body: string;
	attachments: Attachment[];
	author: { id: string; name: string; email: string };
	role: string;
	mine: boolean;
}

export interface UnreadSummary {
	byCompany: Record<string, number>;
	waiting: Record<string, number>;
}

type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {};
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export function toThread(raw: unknown): Thread | null {
	const r = rec(raw);
	const id = str(r.id);
	if (!id) return null;
	const author = rec(r.lastAuthor);
	const context = rec(r.context);
	return {
		id,
		subject: str(r.subject),
		status: r.status === 'closed' ? 'closed' : 'open',
		unread: r.unread === true,
		lastMessageAt: num(r.lastMessageAt),
		lastAuthor: r.lastAuthor ? { name: str(author.name), role: str(author.role) } : null,
		snippet: str(r.snippet),
		...(typeof r.waitingSince === 'number' && Number.isFinite(r.waitingSince)
			? { waitingSince: r.waitingSince }
			: {}),
		...(r.context && str(context.instance)
			? {
					context: {
						instance: str(context.instance),
						module: str(context.module),
						label: str(context.label)
					}
				}
			: {}),
		messageCount: num(r.messageCount)
	};
}

export function toMessage(raw: unknown): Message | null {
	const r = rec(raw);
	const id = str(r.id);
	if (!id) return null;
	const author = rec(r.author);
	return {
		id,
		createdAt: num(r.createdAt),
		body: str(r.body),
		attachments: list(r.attachments)
			.map((a) => rec(a))
			.filter((a) => str(a.id))
			.map((a) => ({ id: str(a.id), name: str(a.name) || 'file', type: str(a.type) })),
		author: { id: str(author.id), name: str(author.name), email: str(author.email) },
		role: str(r.role),
		mine: r.mine === true
	};
}

const threads = (v: unknown): Thread[] =>
	list(v)
		.map(toThread)
		.filter((t): t is Thread => t !== null);
const messages = (v: unknown): Message[] =>
	list(v)
		.map(toMessage)
		.filter((m): m is Message => m !== null);

/** A count map from an answer: non-numeric values are left out. */
function numbers(v: unknown): Record<string, number> {
	const out: Record<string, number> = {};
	for (const [key, value] of Object.entries(rec(v)))
		if (typeof value === 'number' && Number.isFinite(value)) out[key] = value;
	return out;
}

export type ApiRequest = (path: string, init?: RequestInitLike) => Promise<Response>;

export function createRequestsApi(apiRequest: ApiRequest) {
	const base = (co: string) => `/messages/${seg(co)}`;
	const json = async (p: Promise<Response>): Promise<Rec> => rec(await (await p).json());
	const threadOf = (body: Rec): Thread => {
		const thread = toThread(body.thread);
		if (!thread) throw new Error('quilo-api answered no thread');
		return thread;
	};

	return {
		list: async (co: string, status = 'all') =>
			threads((await json(apiRequest(`${base(co)}${query({ status })}`))).threads),
		get: async (co: string, thread: string) => {
			const body = await json(apiRequest(`${base(co)}/${seg(thread)}`));
			return { thread: threadOf(body), messages: messages(body.messages) };
		},
		create: async (
			co: string,
			fields: { subject: string; body: string; context?: ThreadContext; attachments?: string[] }
		) => {
			const body = await json(apiRequest(base(co), { method: 'POST', ...jsonBody(fields) }));
			return { thread: threadOf(body), messages: messages(body.messages) };
		},
		reply: async (co: string, thread: string, text: string, attachments: string[] = []) => {
			const body = await json(
				apiRequest(`${base(co)}/${seg(thread)}`, {
					method: 'POST',
					...jsonBody(attachments.length ? { body: text, attachments } : { body: text })
				})
			);
			return { thread: threadOf(body), message: toMessage(body.message) };
		},
		update: async (co: string, thread: string, fields: { status?: string }) =>
			threadOf(
				await json(
					apiRequest(`${base(co)}/${seg(thread)}`, { method: 'PATCH', ...jsonBody(fields) })
				)
			),
		remove: async (co: string, thread: string): Promise<void> => {
			await apiRequest(`${base(co)}/${seg(thread)}`, { method: 'DELETE' });
		},
		uploadFile: async (co: string, file: FileLike): Promise<string> => {
			const body = await json(
				apiRequest(`${base(co)}/files${query({ name: file.name || 'file' })}`, {
					method: 'PUT',
					headers: { 'Content-Type': file.type || 'application/octet-stream' },
					body: new Uint8Array(await file.arrayBuffer())
				})
			);
			const id = str(body.id);
			if (!id) throw new Error('quilo-api answered no file id');
			return id;
		},
		file: async (co: string, thread: string, id: string): Promise<Uint8Array> =>
			new Uint8Array(
				await (await apiRequest(`${base(co)}/${seg(thread)}/files/${seg(id)}`)).arrayBuffer()
			),
		unread: async (): Promise<UnreadSummary> => {
			const body = await json(apiRequest('/messages-unread'));
			return { byCompany: numbers(body.byCompany), waiting: numbers(body.waiting) };
		}
	};
}

export type RequestsApi = ReturnType<typeof createRequestsApi>;
