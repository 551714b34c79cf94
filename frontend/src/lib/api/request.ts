// The two request functions every call to the product's API goes through:
// bearer token, module header, acting-client header (customer calls only), one
// renewal on 401, and unsuccessful answers turned into errors with a status.
import { modulesHeader } from '$lib/account/catalogue';
import type { HttpFetch } from '$lib/account/http';
import { AdminApiError, apiError, failureMessage, QuiloApiError } from './errors';

export interface TokenSource {
	getAccessToken(): Promise<string | null>;
	forceRefresh(): Promise<string | null>;
}

export interface RequestInitLike {
	method?: string;
	headers?: Record<string, string> | Array<[string, string]> | Headers;
	body?: string | Uint8Array | ArrayBuffer | Blob;
	/** A screen that goes away aborts it: the request is cancelled in the core. */
	signal?: AbortSignal;
}

export interface RequestDeps {
	http: HttpFetch;
	tokens: TokenSource;
	apiBase: () => string;
	actingHeaders: () => Record<string, string>;
}

type HeaderList = Array<[string, string]>;

function toList(headers: RequestInitLike['headers']): HeaderList {
	if (!headers) return [];
	if (headers instanceof Headers) return [...headers.entries()];
	if (Array.isArray(headers)) return headers.map(([k, v]) => [k, v]);
	return Object.entries(headers);
}

/** Merges header sets in order; a later header replaces an earlier one of the same name (any case). */
export function mergeHeaders(...sets: Array<RequestInitLike['headers']>): Record<string, string> {
	const merged: HeaderList = [];
	for (const set of sets) {
		for (const [name, value] of toList(set)) {
			const at = merged.findIndex(([n]) => n.toLowerCase() === name.toLowerCase());
			if (at >= 0) merged.splice(at, 1);
			merged.push([name, value]);
		}
	}
	return Object.fromEntries(merged);
}

export function createRequester(deps: RequestDeps) {
	async function send(path: string, init: RequestInitLike, acting: boolean): Promise<Response> {
		const token = await deps.tokens.getAccessToken();
		if (!token) throw new QuiloApiError(401);
		const url = `${deps.apiBase()}${path}`;
		const once = (bearer: string) =>
			deps.http(url, {
				method: init.method ?? 'GET',
				headers: mergeHeaders(
					init.headers,
					acting ? deps.actingHeaders() : undefined,
					modulesHeader(),
					{
						Authorization: `Bearer ${bearer}`
					}
				),
				...(init.body !== undefined ? { body: init.body } : {}),
				...(init.signal ? { signal: init.signal } : {})
			});
		let response = await once(token);
		if (response.status === 401) {
			init.signal?.throwIfAborted();
			const renewed = await deps.tokens.forceRefresh();
			if (!renewed) throw new QuiloApiError(401);
			response = await once(renewed);
		}
		return response;
	}

	return {
		async apiRequest(path: string, init: RequestInitLike = {}): Promise<Response> {
			const response = await send(path, init, true);
			if (!response.ok) throw apiError(await failureMessage(response), response.status);
			return response;
		},
		async adminRequest(path: string, init: RequestInitLike = {}): Promise<Response> {
			const response = await send(path, init, false);
			if (!response.ok) throw new AdminApiError(await failureMessage(response), response.status);
			return response;
		}
	};
}

export type Requester = ReturnType<typeof createRequester>;

export const jsonBody = (value: unknown): { headers: Record<string, string>; body: string } => ({
	headers: { 'Content-Type': 'application/json' },
	body: JSON.stringify(value)
});

/** One path segment from data (an id, a code, a file name): "/", "?", "#" and "%" stay inside it. */
export const seg = (value: string | number): string => encodeURIComponent(String(value));

/** "?a=1&b=2" from the parameters that are set, form-encoded; "" when none is. */
export function query(params: Record<string, string | number | null | undefined | false>): string {
	const search = new URLSearchParams();
	for (const [key, value] of Object.entries(params)) {
		if (value === null || value === undefined || value === false) continue;
		search.append(key, String(value));
	}
	const text = search.toString();
	return text ? `?${text}` : '';
}
