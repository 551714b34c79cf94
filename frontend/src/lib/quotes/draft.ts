// A quote drafted from a customer's request: the native command runs the
// user's own Claude Code against the company's catalogue, and draftToQuote
// turns its answer into a customer and lines, marking the words it could not
// match to a product.
import { netPrice, type Product } from '$lib/agent/catalog';
import { numericId } from '$lib/api/acting.svelte';
import { CUSTOMER_FIELDS, rec, type Customer, type QuoteLine, type QuoteSettings } from './types';

export const NO_TOKEN = "Accesso scaduto: esci e rientra nell'app.";
/** At most this many lines come from one draft. */
export const DRAFT_LINES = 50;

export interface DraftEntry {
	line: QuoteLine;
	asked: string;
	matched: boolean;
}
export interface Draft {
	customer: Customer;
	lines: DraftEntry[];
}

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
const quantity = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= 1_000_000_000
		? value
		: 1;
const joined = (...parts: string[]): string => parts.filter((p) => p !== '').join(' — ');

export function draftToQuote(
	answer: unknown,
	products: readonly unknown[],
	settings: Pick<QuoteSettings, 'priceField' | 'vat'>
): Draft {
	const index = new Map<string, Product>();
	for (const product of products) {
		const p = rec(product);
		if (typeof p.code === 'string' && p.code !== '') index.set(p.code, p as Product);
	}
	const a = rec(answer);
	const c = rec(a.customer);
	const customer = Object.fromEntries(CUSTOMER_FIELDS.map((k) => [k, ''])) as Customer;
	for (const key of ['name', 'company', 'email', 'phone'] as const) customer[key] = trimmed(c[key]);

	const items = Array.isArray(a.items) ? a.items : [];
	const entries = items
		.map((item) => {
			const i = rec(item);
			const code = trimmed(i.code);
			return {
				asked: trimmed(i.asked),
				qty: quantity(i.qty),
				note: trimmed(i.note),
				best: code ? (index.get(code) ?? null) : null
			};
		})
		.filter((e) => e.asked !== '' || e.best !== null)
		.slice(0, DRAFT_LINES);

	return {
		customer,
		lines: entries.map(({ asked, qty, note, best }) => {
			if (best) {
				const description = trimmed(best.description);
				return {
					asked: asked || description,
					matched: true,
					line: {
						code: trimmed(best.code),
						description: joined(description, note),
						qty,
						um: trimmed(best.um),
						price: netPrice(best, settings.priceField, settings.vat) ?? 0,
						discount: 0,
						vat: settings.vat
					}
				};
			}
			return {
				asked,
				matched: false,
				line: {
					code: '',
					description: joined(asked, note),
					qty,
					um: '',
					price: 0,
					discount: 0,
					vat: settings.vat
				}
			};
		})
	};
}

export interface DraftDeps {
	/** The signed-in user's access token, or null. */
	token(): Promise<string | null>;
	/** The product API's origin ("https://api.example" without a trailing slash). */
	apiOrigin(): string;
	/** The native `claude_quote_draft` command. */
	invoke(args: { text: string; url: string; token: string }): Promise<unknown>;
}

/** The catalogue's MCP address the core admits: the API origin, "/app/catalog/", digits, "/mcp". */
export const catalogMcpUrl = (origin: string, company: string): string =>
	`${origin.replace(/\/+$/, '')}/app/catalog/${numericId(company)}/mcp`;

/**
 * Runs the draft (up to four minutes) and converts its answer. An answer whose
 * `items` is there but is not a list fails like any other draft error.
 */
export async function draftQuote(
	deps: DraftDeps,
	company: string,
	text: string,
	settings: Pick<QuoteSettings, 'priceField' | 'vat'>
): Promise<Draft> {
	const token = await deps.token();
	if (!token) throw new Error(NO_TOKEN);
	const url = catalogMcpUrl(deps.apiOrigin(), company);
	const result = rec(await deps.invoke({ text, url, token }));
	const answer = rec(result.answer);
	if ('items' in answer && !Array.isArray(answer.items))
		throw new Error('Claude non ha risposto con i dati della richiesta');
	return draftToQuote(answer, Array.isArray(result.products) ? result.products : [], settings);
}
