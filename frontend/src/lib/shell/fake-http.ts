// The fake shell's HTTP plug-in: the same four commands as the core's
// ("fetch" starts the request and answers its rid; "fetch_send" waits for the
// head, "fetch_read_body" for the bytes, "fetch_cancel" aborts), with the
// core's error texts, carried out by the page's own fetch. Browser tests thus
// exercise the app's one HTTP path, cancellation included.
import type { FakeHandler } from './fake';

interface Pending {
	controller: AbortController;
	response: Promise<Response>;
	cancelled: boolean;
}

const CANCELLED = 'Request cancelled';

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
			requests.set(rid, { controller, response, cancelled: false });
			return { rid };
		},
		'plugin:http|fetch_send': async (args) => {
			const [, pending] = find(args);
			const response = await settle(pending, () => pending.response);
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
				return new Uint8Array(
					await settle(pending, async () => (await pending.response).arrayBuffer())
				);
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
