// The HTTP plug-in, used like the page's fetch: requests go out from the core
// (so the page's security policy does not apply; the capability's URL scope
// does). Bodies travel as raw bytes both ways; an AbortSignal cancels the
// request, also while its body is arriving. `maxBodyBytes` lowers the core's
// body limit for one request: a longer body, announced or arriving, stops the
// transfer there and rejects.
import { invoke } from '../invoke';

export interface ShellRequestInit {
	method?: string;
	headers?: HeadersInit;
	body?: BodyInit | Uint8Array | null;
	signal?: AbortSignal | null;
	maxBodyBytes?: number;
}

interface Head {
	status: number;
	statusText: string;
	url: string;
	headers: Array<[string, string]>;
}

const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];

async function bodyBytes(body: ShellRequestInit['body']): Promise<Uint8Array> {
	if (body === undefined || body === null) return new Uint8Array();
	if (typeof body === 'string') return new TextEncoder().encode(body);
	if (body instanceof Uint8Array) return body;
	if (body instanceof ArrayBuffer) return new Uint8Array(body);
	if (ArrayBuffer.isView(body))
		return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
	return new Uint8Array(await new Response(body).arrayBuffer());
}

function headerPairs(
	init: ShellRequestInit,
	body: ShellRequestInit['body']
): Array<[string, string]> {
	const headers = new Headers(init.headers);
	if (typeof body === 'string' && !headers.has('content-type'))
		headers.set('content-type', 'text/plain;charset=UTF-8');
	if (body instanceof URLSearchParams && !headers.has('content-type')) {
		headers.set('content-type', 'application/x-www-form-urlencoded;charset=UTF-8');
	}
	return [...headers.entries()];
}

function abortError(signal: AbortSignal): unknown {
	return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

export async function fetch(input: string | URL, init: ShellRequestInit = {}): Promise<Response> {
	const signal = init.signal ?? null;
	if (signal?.aborted) throw abortError(signal);
	const url = input.toString();
	const bytes = await bodyBytes(init.body);
	const { rid } = await invoke<{ rid: number }>('plugin:http|fetch', bytes, {
		headers: {
			'x-method': (init.method ?? 'GET').toUpperCase(),
			'x-url': encodeURIComponent(url),
			'x-headers': encodeURIComponent(JSON.stringify(headerPairs(init, init.body))),
			...(init.maxBodyBytes !== undefined ? { 'x-max-body': String(init.maxBodyBytes) } : {})
		}
	});
	const cancel = () => void invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
	signal?.addEventListener('abort', cancel, { once: true });
	try {
		const head = await invoke<Head>('plugin:http|fetch_send', { rid });
		const body = await invoke<ArrayBuffer>('plugin:http|fetch_read_body', { rid });
		const response = new Response(
			NULL_BODY_STATUSES.includes(head.status) ? null : new Uint8Array(body),
			{
				status: head.status,
				statusText: head.statusText,
				headers: head.headers
			}
		);
		Object.defineProperty(response, 'url', { value: head.url });
		return response;
	} catch (error) {
		if (signal?.aborted) throw abortError(signal);
		throw error;
	} finally {
		signal?.removeEventListener('abort', cancel);
	}
}
