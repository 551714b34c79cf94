// Calls a named command of the native core over the app's IPC scheme:
// POST ipc://localhost/<percent-encoded name>. JSON arguments travel as one
// JSON object; raw bytes as application/octet-stream with parameters in x-
// headers. A failure rejects with the core's error text as a plain string.
// The call window hosted in a browser has no such scheme: there the same
// request goes through the call bridge's binding (base64 for bytes).
import type { BindingAnswer } from './call-bridge';

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
	headers?: Record<string, string>;
}

export const IPC_ORIGIN = 'ipc://localhost/';

export function commandUrl(cmd: string): string {
	return IPC_ORIGIN + encodeURIComponent(cmd);
}

function toBase64(bytes: Uint8Array): string {
	let text = '';
	for (let at = 0; at < bytes.length; at += 0x8000) {
		text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
	}
	return btoa(text);
}

function fromBase64(text: string): ArrayBuffer {
	const raw = atob(text);
	const bytes = new Uint8Array(raw.length);
	for (let at = 0; at < raw.length; at++) bytes[at] = raw.charCodeAt(at);
	return bytes.buffer;
}

function fromBindingAnswer<T>(answer: BindingAnswer): T {
	if (answer.status !== 200) throw answer.body;
	if (answer.type.startsWith('application/octet-stream')) return fromBase64(answer.body) as T;
	return (answer.body === '' ? null : JSON.parse(answer.body)) as T;
}

function isBytes(args: unknown): args is Uint8Array | ArrayBuffer {
	return args instanceof Uint8Array || args instanceof ArrayBuffer;
}

export async function invoke<T = unknown>(
	cmd: string,
	args: InvokeArgs = {},
	options: InvokeOptions = {}
): Promise<T> {
	const headers: Record<string, string> = { ...options.headers };
	let body: BodyInit;
	if (isBytes(args)) {
		headers['Content-Type'] = 'application/octet-stream';
		body = args instanceof Uint8Array ? (args.slice().buffer as ArrayBuffer) : args;
	} else {
		headers['Content-Type'] = 'application/json';
		body = JSON.stringify(args);
	}

	const call = globalThis.window?.__QUILO_CALL__;
	if (call) {
		const bytes = isBytes(args) ? new Uint8Array(body as ArrayBuffer) : null;
		const answer = await call.send(
			bytes ? { cmd, headers, bytes: toBase64(bytes) } : { cmd, headers, body: body as string }
		);
		return fromBindingAnswer<T>(answer);
	}

	let response: Response;
	try {
		response = await fetch(commandUrl(cmd), { method: 'POST', headers, body });
	} catch (error) {
		throw `Command ${cmd} could not reach the app: ${error instanceof Error ? error.message : String(error)}`;
	}

	if (!response.ok) throw await response.text();
	const type = response.headers.get('Content-Type') ?? '';
	if (type.startsWith('application/octet-stream')) return (await response.arrayBuffer()) as T;
	const text = await response.text();
	return (text === '' ? null : JSON.parse(text)) as T;
}
