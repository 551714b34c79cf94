// The quotes screens with sample data and no server, for the "/preview" page:
// an in-memory module answering every request the screen makes, a small
// catalogue, and a draft that finds one product and misses another.
import type { Product } from '$lib/agent/catalog';
import { saveDownload } from '$lib/app/downloads';
import type { QuotesEnv } from './env';
import { quoteStats } from './figures';
import type { CreateBody, QuotesApi, UpdateBody } from './quotes-api';
import { quoteTotals } from './totals';
import { readQuote, readSettings, type EasyfattState, type Quote, type QuoteStatus } from './types';

const PRODUCTS: Product[] = [
	{
		code: 'DIV-01',
		description: 'Divano tre posti',
		um: 'pz',
		prices: { gross1: 1220, net1: 1000 }
	},
	{ code: 'TAV-02', description: 'Tavolo in rovere', um: 'pz', prices: { gross1: 610 } },
	{ code: 'SED-03', description: 'Sedia imbottita', um: 'pz', prices: { net1: 80 } },
	{ code: 'MON-04', description: 'Montaggio a domicilio', prices: { gross1: 122 } }
];
const CUSTOMERS = ['Hotel Miramare', 'Bar Centrale', 'Studio Bianchi', 'Ristorante Da Mario'];
const STATUSES: QuoteStatus[] = ['draft', 'sent', 'accepted', 'rejected'];

export function sampleQuotesEnv(): QuotesEnv {
	const now = Math.floor(Date.now() / 1000);
	const year = new Date().getFullYear();
	const settings = readSettings({ prefix: 'P-', vat: 22, validityDays: 30, priceField: 'gross1' });
	let next = 12;
	const withTotal = (q: Quote): Quote => ({ ...q, totalCents: quoteTotals(q.lines).total });
	let quotes: Quote[] = Array.from({ length: next }, (_, i) =>
		withTotal(
			readQuote({
				id: `s-${i + 1}`,
				number: i + 1,
				year,
				status: STATUSES[i % 4],
				customer: { company: CUSTOMERS[i % 4], name: i % 2 ? 'Giulia Neri' : '' },
				lines: [{ ...PRODUCTS[i % 4], qty: 1 + (i % 3), price: 80 + i * 10, discount: 0, vat: 22 }],
				createdAt: now - (next - i) * 86_400
			})
		)
	).reverse();
	let easyfatt: EasyfattState = { link: null, exported: ['sent', 'accepted'] };

	const page = (query: string) => {
		const params = new URLSearchParams(query);
		const q = (params.get('q') ?? '').toLowerCase();
		const status = params.get('status');
		const offset = Number(params.get('offset') ?? 0);
		const limit = Number(params.get('limit') ?? 50);
		const found = quotes.filter(
			(x) =>
				(!q || `${x.customer.company} ${x.customer.name} ${x.notes}`.toLowerCase().includes(q)) &&
				(!status || x.status === status)
		);
		return {
			quotes: found.slice(offset, offset + limit),
			total: found.length,
			stats: quoteStats(quotes)
		};
	};
	const update = (id: string, body: UpdateBody): Quote => {
		const old = quotes.find((q) => q.id === id);
		if (!old) throw new Error('Preventivo non trovato.');
		const saved = withTotal({ ...old, ...body });
		quotes = quotes.map((q) => (q.id === id ? saved : q));
		return saved;
	};
	const api: QuotesApi = {
		view: async (_co, _inst, query) => ({
			settings,
			catalog: { count: PRODUCTS.length },
			...page(query)
		}),
		list: async (_co, _inst, query) => page(query),
		settings: async (_co, _inst, value) => void Object.assign(settings, value),
		create: async (_co, _inst, body: CreateBody) => {
			const quote = withTotal(
				readQuote({
					...body,
					id: `s-${++next}`,
					number: next,
					year,
					status: 'draft',
					createdAt: now
				})
			);
			quotes = [quote, ...quotes];
			return quote;
		},
		update: async (_co, _inst, id, body) => update(id, body),
		remove: async (_co, _inst, id) => void (quotes = quotes.filter((q) => q.id !== id)),
		easyfatt: async () => easyfatt,
		newEasyfatt: async () => {
			easyfatt = {
				...easyfatt,
				link: {
					products: 'https://api.example.test/easyfatt/preview/products',
					quotes: 'https://api.example.test/easyfatt/preview/orders',
					login: 'ef-preview',
					password: 'sample-password',
					productsSync: null,
					quotesSync: null
				}
			};
			return easyfatt;
		},
		pdf: async () => new TextEncoder().encode('%PDF-1.4\n%%EOF\n')
	};
	return {
		api,
		catalog: {
			search: async (_co, text) => ({
				products: PRODUCTS.filter((p) =>
					`${p.code} ${p.description}`.toLowerCase().includes(text.trim().toLowerCase())
				)
			})
		},
		draft: {
			token: async () => 'preview',
			apiOrigin: () => 'https://api.example.test',
			invoke: async () => ({
				answer: {
					customer: { name: 'Giulia Neri', company: 'Hotel Miramare' },
					items: [
						{ asked: 'divani', qty: 4, code: 'DIV-01', note: 'blu' },
						{ asked: 'lampade da terra', qty: 2, code: '' }
					]
				},
				products: PRODUCTS
			})
		},
		saveDownload,
		reveal: async () => undefined,
		copyText: (text) => navigator.clipboard.writeText(text),
		brand: () => null
	};
}
