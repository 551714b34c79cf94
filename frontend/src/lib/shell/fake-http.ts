// The fake shell's HTTP plug-in: the same four commands as the core's
// ("fetch" starts the request and answers its rid; "fetch_send" waits for the
// head, "fetch_read_body" for the bytes, "fetch_cancel" aborts), with the
// core's error texts, carried out by the page's own fetch. Browser tests thus
// exercise the app's one HTTP path, cancellation included.
import type { FakeHandler } from './fake';

interface Pending {
	url: string;
	controller: AbortController;
	response: Promise<Response>;
	cancelled: boolean;
	/** The request's body limit, as the core's x-max-body sets it. */
	limit: number;
}

const CANCELLED = 'Request cancelled';
const BODY_LIMIT = 67_108_864;
const tooLarge = (pending: Pending): string =>
	`error sending request for url (${pending.url}): the response body is larger than ${pending.limit} bytes`;

/** The body read as it arrives, the transfer stopped as soon as it passes the limit. */
async function boundedBody(pending: Pending, response: Response): Promise<Uint8Array> {
	const chunks: Uint8Array[] = [];
	let size = 0;
	const reader = response.body?.getReader();
	if (!reader) return new Uint8Array();
	for (;;) {
		const { done, value } = await reader.read();
		if (done) break;
		size += value.length;
		if (size > pending.limit) {
			pending.controller.abort();
			await reader.cancel().catch(() => {});
			throw tooLarge(pending);
		}
		chunks.push(value);
	}
	const body = new Uint8Array(size);
	let at = 0;
	for (const chunk of chunks) {
		body.set(chunk, at);
		at += chunk.length;
	}
	return body;
}

export function fakeHttpPlugin(pageFetch: typeof fetch): Record<string, FakeHandler> {
	const requests = new Map<number, Pending>();
	let nextRid = 1;

	const find = (args: unknown): [number, Pending] => {
		const rid = Number((args as { rid?: unknown }).rid);
		const pending = requests.get(rid);
		if (!pending) throw `no request with rid ${rid}`;
		return [rid, pending];
	};
	const settle = async <T>(pending: Pending, work: () => Promise<T>): Promise<T> => {
		try {
			return await work();
		} catch (error) {
			if (pending.cancelled) throw CANCELLED;
			throw error;
		}
	};

	return {
		'plugin:http|fetch': (_args, request) => {
			const method = request.headers.get('x-method') ?? 'GET';
			const url = decodeURIComponent(request.headers.get('x-url') ?? '');
			let headers: Array<[string, string]>;
			try {
				headers = JSON.parse(decodeURIComponent(request.headers.get('x-headers') ?? '[]'));
			} catch {
				throw 'x-headers must be a JSON list of [name, value] pairs';
			}
			const max = request.headers.get('x-max-body');
			if (max !== null && !(/^\d+$/u.test(max) && Number(max) >= 1 && Number(max) <= BODY_LIMIT))
				throw `argument x-max-body must be a number of bytes from 1 to ${BODY_LIMIT}`;
			const bytes = request.bytes ?? new Uint8Array();
			const controller = new AbortController();
			const response = pageFetch(url, {
				method,
				headers,
				body: bytes.length > 0 ? (bytes.slice().buffer as ArrayBuffer) : undefined,
				signal: controller.signal
			}).catch((error: unknown) => {
				throw `error sending request for url (${url}): ${error instanceof Error ? error.message : String(error)}`;
			});
			response.catch(() => {});
			const rid = nextRid++;
			requests.set(rid, {
				url,
				controller,
				response,
				cancelled: false,
				limit: max === null ? BODY_LIMIT : Number(max)
			});
			return { rid };
		},
		'plugin:http|fetch_send': async (args) => {
			const [, pending] = find(args);
			const response = await settle(pending, () => pending.response);
			// A body announced over the limit fails before the head is answered.
			if (Number(response.headers.get('content-length') ?? '0') > pending.limit) {
				pending.controller.abort();
				throw tooLarge(pending);
			}
			return {
				status: response.status,
				statusText: response.statusText,
				url: response.url,
				headers: [...response.headers.entries()]
			};
		},
		'plugin:http|fetch_read_body': async (args) => {
			const [rid, pending] = find(args);
			try {
				return await settle(pending, async () => boundedBody(pending, await pending.response));
			} finally {
				requests.delete(rid);
			}
		},
		'plugin:http|fetch_cancel': (args) => {
			const [rid, pending] = find(args);
			requests.delete(rid);
			pending.cancelled = true;
			pending.controller.abort();
			return null;
		}
	};
}
