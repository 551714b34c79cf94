// The quotes module's requests under "/app/quotes/<company>/<instance>", and
// the list query. Every answer is read through the readers of types.ts.
import type { Requester } from '$lib/api/request';
import { jsonBody, query, seg } from '$lib/api/request';
import {
	readEasyfatt,
	readQuote,
	readQuotes,
	readSettings,
	readStats,
	rec,
	type Customer,
	type EasyfattState,
	type Quote,
	type QuoteLine,
	type QuoteSettings,
	type QuoteStats,
	type QuoteStatus,
	type QuotesView
} from './types';

export interface QuoteQuery {
	q?: string | null;
	status?: string | null;
	sort?: string | null;
	limit?: number | null;
	offset?: number | null;
}

/**
 * "?q=…&status=…&sort=…&limit=…&offset=…" with only the parameters that are
 * set: q trimmed and left out when empty, offset left out when 0.
 */
export function quoteQuery({ q, status, sort, limit, offset }: QuoteQuery): string {
	const trimmed = (q ?? '').trim();
	return query({
		q: trimmed || null,
		status: status || null,
		sort: sort || null,
		limit: limit ?? null,
		offset: offset ? offset : null
	});
}

export interface CreateBody {
	customer?: Customer;
	lines?: QuoteLine[];
	notes?: string;
}
export interface UpdateBody {
	customer: Customer;
	lines: QuoteLine[];
	notes: string;
	validUntil: string | null;
	status: QuoteStatus;
}

export type QuotesApi = ReturnType<typeof createQuotesApi>;

export function createQuotesApi(apiRequest: Requester['apiRequest']) {
	const base = (co: string, inst: string) => `/quotes/${seg(co)}/${seg(inst)}`;
	const json = async (path: string, init?: Parameters<typeof apiRequest>[1]) =>
		(await apiRequest(path, init)).json() as Promise<unknown>;
	return {
		async view(co: string, inst: string, q: string): Promise<QuotesView> {
			const v = rec(await json(`${base(co, inst)}${q}`));
			const catalog = rec(v.catalog);
			const stats = readStats(v.stats);
			return {
				settings: readSettings(v.settings),
				catalog: { ...catalog, count: typeof catalog.count === 'number' ? catalog.count : 0 },
				quotes: readQuotes(v.quotes),
				...(typeof v.total === 'number' && Number.isFinite(v.total) ? { total: v.total } : {}),
				...(stats ? { stats } : {})
			};
		},
		async list(
			co: string,
			inst: string,
			q: string
		): Promise<{ quotes: Quote[]; total: number | null; stats: QuoteStats | null }> {
			const v = rec(await json(`${base(co, inst)}/list${q}`));
			return {
				quotes: readQuotes(v.quotes),
				total: typeof v.total === 'number' && Number.isFinite(v.total) ? v.total : null,
				stats: readStats(v.stats)
			};
		},
		async settings(co: string, inst: string, settings: QuoteSettings): Promise<void> {
			await apiRequest(`${base(co, inst)}/settings`, { method: 'PUT', ...jsonBody(settings) });
		},
		create: async (co: string, inst: string, body: CreateBody): Promise<Quote> =>
			readQuote(await json(base(co, inst), { method: 'POST', ...jsonBody(body) })),
		update: async (co: string, inst: string, id: string, body: UpdateBody): Promise<Quote> =>
			readQuote(await json(`${base(co, inst)}/${seg(id)}`, { method: 'PATCH', ...jsonBody(body) })),
		async remove(co: string, inst: string, id: string): Promise<void> {
			await apiRequest(`${base(co, inst)}/${seg(id)}`, { method: 'DELETE' });
		},
		easyfatt: async (co: string, inst: string): Promise<EasyfattState> =>
			readEasyfatt(await json(`${base(co, inst)}/easyfatt`)),
		newEasyfatt: async (co: string, inst: string): Promise<EasyfattState> =>
			readEasyfatt(await json(`${base(co, inst)}/easyfatt`, { method: 'POST' })),
		async pdf(co: string, inst: string, id: string, brand: string | null): Promise<Uint8Array> {
			const response = await apiRequest(
				`${base(co, inst)}/${seg(id)}/pdf${query({ brand: brand || null })}`
			);
			return new Uint8Array(await response.arrayBuffer());
		}
	};
}
