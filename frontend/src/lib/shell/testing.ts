// Small faithful stand-ins for unit tests of code that reaches the core
// through injected functions: an in-memory file system with the same
// operations as the shell's file-system plug-in, a keychain text that can be
// switched off, and an HTTP function that answers from a script and records
// what was sent. (Code that calls invoke() directly is tested against
// installFakeShell from ./fake instead.) Import from '$lib/shell/testing'.
import type { HttpFetch } from '$lib/account/http';
import type { StoreFiles } from '$lib/account/json-store';
import type { SecretText } from '$lib/account/tokens';

export class MemoryFiles implements StoreFiles {
	readonly sep = '/';
	readonly files = new Map<string, string>();
	readonly folders = new Set<string>();
	failWrite = false;
	failRename = false;
	failRead = false;
	/** Writes counted from 1; those whose number is listed fail (one step of several). */
	writeCount = 0;
	failWriteAt: number[] = [];

	async exists(path: string) {
		return this.files.has(path) || this.folders.has(path);
	}
	async mkdir(path: string) {
		const parts = path.split('/');
		for (let i = 1; i <= parts.length; i++) this.folders.add(parts.slice(0, i).join('/'));
	}
	async readText(path: string) {
		if (this.failRead) throw new Error('read refused');
		const text = this.files.get(path);
		if (text === undefined) throw new Error(`no file ${path}`);
		return text;
	}
	async writeText(path: string, text: string) {
		this.writeCount++;
		if (this.failWrite || this.failWriteAt.includes(this.writeCount)) throw new Error('disk full');
		this.files.set(path, text);
	}
	async rename(from: string, to: string) {
		if (this.failRename) throw new Error('rename refused');
		const text = this.files.get(from);
		if (text === undefined) throw new Error(`no file ${from}`);
		this.files.delete(from);
		this.files.set(to, text);
	}
	async remove(path: string) {
		this.files.delete(path);
	}
}

export class MemorySecret implements SecretText {
	value: string | null = null;
	available = true;
	async get() {
		if (!this.available) throw new Error('keychain locked');
		return this.value;
	}
	async set(value: string) {
		if (!this.available) throw new Error('keychain locked');
		this.value = value;
	}
	async delete() {
		if (!this.available) throw new Error('keychain locked');
		this.value = null;
	}
}

export interface SentRequest {
	url: string;
	method: string;
	headers: Record<string, string>;
	body: string | undefined;
}

export type Reply = Response | Error | ((sent: SentRequest) => Response | Error);

/** Answers each request with the next scripted reply (an Error is thrown as a network failure). */
export function scriptedHttp(replies: Reply[] = []) {
	const sent: SentRequest[] = [];
	const queue = [...replies];
	const http: HttpFetch = async (url, init) => {
		const body =
			init.body === undefined ? undefined : typeof init.body === 'string' ? init.body : '<bytes>';
		const request = { url, method: init.method, headers: { ...(init.headers ?? {}) }, body };
		sent.push(request);
		let reply = queue.shift();
		if (reply === undefined) throw new Error(`unexpected request ${init.method} ${url}`);
		if (typeof reply === 'function') reply = reply(request);
		if (reply instanceof Error) throw reply;
		return reply;
	};
	return { http, sent, queue };
}

export const jsonReply = (status: number, body: unknown) =>
	new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
export const textReply = (status: number, body: string) =>
	new Response([204, 205, 304].includes(status) ? null : body, { status });
