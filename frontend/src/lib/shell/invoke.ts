// Calls a named command of the native core over the app's IPC scheme:
// POST ipc://localhost/<percent-encoded name>. JSON arguments travel as one
// JSON object; raw bytes as application/octet-stream with parameters in x-
// headers. A failure rejects with the core's error text as a plain string.

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer;

export interface InvokeOptions {
	headers?: Record<string, string>;
}

export const IPC_ORIGIN = 'ipc://localhost/';

export function commandUrl(cmd: string): string {
	return IPC_ORIGIN + encodeURIComponent(cmd);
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
