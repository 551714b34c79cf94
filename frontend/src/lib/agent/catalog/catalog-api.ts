// The product catalogue's requests and the price arithmetic the quotes share.
// Prices are euros as decimal numbers.
import type { Requester } from '$lib/api/request';
import { jsonBody, query, seg } from '$lib/api/request';

export interface Product {
	code?: string;
	description?: string;
	category?: string;
	prices?: Record<string, number | null | undefined>;
	availableQty?: number | null;
	um?: string;
}

export type CatalogApi = ReturnType<typeof createCatalogApi>;

export function createCatalogApi(apiRequest: Requester['apiRequest']) {
	const c = (co: string) => `/catalog/${seg(co)}`;
	return {
		get: async (co: string) => (await apiRequest(c(co))).json() as Promise<unknown>,
		set: async (co: string, source: string, where: string): Promise<void> => {
			await apiRequest(c(co), { method: 'PUT', ...jsonBody({ source, where }) });
		},
		key: async (co: string) =>
			(await apiRequest(`${c(co)}/key`, { method: 'POST' })).json() as Promise<{
				password: string;
			}>,
		search: async (co: string, text: string) =>
			(await apiRequest(`${c(co)}/search${query({ q: text })}`)).json() as Promise<{
				products: Product[];
			}>
	};
}

export const SOURCES = [
	'easyfatt',
	'fattureincloud',
	'teamsystem',
	'zucchetti',
	'passepartout',
	'shopify',
	'woocommerce',
	'site',
	'file',
	'other'
] as const;
export type Source = (typeof SOURCES)[number];

/** The 18 price fields: "gross1", "net1", … "gross9", "net9". */
export const PRICE_FIELDS: readonly string[] = Array.from({ length: 9 }, (_, i) => [
	`gross${i + 1}`,
	`net${i + 1}`
]).flat();

/** List number and gross flag of a price field, for `catalog.priceList`. */
export function priceFieldParts(field: string): { list: number; gross: boolean } | null {
	const m = /^(gross|net)([1-9])$/.exec(field);
	return m ? { list: Number(m[2]), gross: m[1] === 'gross' } : null;
}

const price = (value: unknown): number | null =>
	typeof value === 'number' && Number.isFinite(value) ? value : null;

/** The price of a product in one field, or null when missing or not a number. */
export const priceIn = (product: Product, field: string): number | null =>
	price(product.prices?.[field]);

/**
 * Net price of a product for a price field's list at a VAT rate (percent):
 * the list's net price when present, else its gross price without VAT rounded
 * to four decimals, else null. A null price counts as missing.
 */
export function netPrice(product: Product, field: string, vat: number): number | null {
	const n = field.slice(-1);
	const net = price(product.prices?.[`net${n}`]);
	if (net !== null) return net;
	const gross = price(product.prices?.[`gross${n}`]);
	if (gross === null) return null;
	return Math.round((gross / (1 + vat / 100)) * 10_000) / 10_000;
}
