// The product API's quotes routes ("quotes" activations), for customers of the
// company and for the staff: "/app/quotes/<company>/<instance>" with the view,
// the list (q, status, sort, limit, offset), settings, quotes by id, their PDF
// and the staff-only Easyfatt connection.
// Activations live in `state.quotes`, keyed "<company>/<instance>" with the
// numeric company id: { settings, quotes, next: { <year>: number }, easyfatt,
// pdfs: [{ id, brand }] }. The default set: a hundred quotes of "42/qu-1"
// over the four statuses and two years. `activateQuotes(state)` turns the
// sample company's "quotes" module on (it is paused in the shared seed).
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';

const numeric = (id) => String(id).slice(String(id).lastIndexOf('/') + 1);
const STATUSES = ['draft', 'sent', 'accepted', 'rejected'];
const SORTS = ['recent', 'oldest', 'updated', 'total_desc', 'total_asc', 'customer'];
const DAY = 86_400;

const round = (x) => Math.floor(x + 0.5);
const finite = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The quote's total in cents, as the front end computes it: amounts, then VAT per rate. */
export function totalCents(lines) {
	const bases = new Map();
	let net = 0;
	for (const l of lines ?? []) {
		const amount = round(finite(l.qty) * finite(l.price) * (1 - finite(l.discount) / 100) * 100);
		net += amount;
		bases.set(finite(l.vat), (bases.get(finite(l.vat)) ?? 0) + amount);
	}
	let tax = 0;
	for (const [rate, base] of bases) tax += round((base * rate) / 100);
	return net + tax;
}

const CUSTOMERS = [
	['Hotel Miramare', 'Giulia Neri', 'giulia@miramare.test'],
	['Bar Centrale', 'Marco Galli', 'marco@barcentrale.test'],
	['', 'Lucia Ferri', 'lucia.ferri@mail.test'],
	['Studio Bianchi & Figli', 'Paolo Bianchi', 'paolo@bianchi.test'],
	['Agriturismo Il Poggio', '', 'info@ilpoggio.test'],
	['Ristorante Da Mario', 'Mario Rossi', 'mario@damario.test']
];
const LINES = [
	{ code: 'DIV-01', description: 'Divano tre posti', um: 'pz', price: 1000 },
	{ code: 'TAV-02', description: 'Tavolo in rovere', um: 'pz', price: 450 },
	{ code: 'SED-03', description: 'Sedia imbottita', um: 'pz', price: 80 },
	{ code: '', description: 'Trasporto e montaggio', um: '', price: 120 }
];

function customerOf(i) {
	const [company, name, email] = CUSTOMERS[i % CUSTOMERS.length];
	return { company, name, vat: '', email, phone: '', address: '' };
}

export function defaultQuotes(now = Math.floor(Date.now() / 1000)) {
	const thisYear = new Date(now * 1000).getUTCFullYear();
	const quotes = [];
	const next = {};
	// Oldest first, so numbers grow with the date within each year.
	for (let i = 0; i < 100; i++) {
		const age = (100 - i) * 6 * DAY;
		const createdAt = now - age;
		const year = new Date(createdAt * 1000).getUTCFullYear();
		next[year] = (next[year] ?? 0) + 1;
		const lines = Array.from({ length: 1 + (i % 3) }, (_, k) => {
			const l = LINES[(i + k) % LINES.length];
			return { ...l, qty: 1 + ((i * 7 + k) % 5), discount: k === 1 ? 10 : 0, vat: 22 };
		});
		quotes.push({
			id: `q-${String(i + 1).padStart(3, '0')}`,
			number: next[year],
			year,
			status: STATUSES[i % 4],
			customer: customerOf(i),
			lines,
			notes: i % 10 === 0 ? 'Consegna entro fine mese' : '',
			validUntil: null,
			createdAt,
			updatedAt: createdAt + (i % 7) * DAY,
			totalCents: totalCents(lines)
		});
	}
	if (!next[thisYear]) next[thisYear] = 0;
	return {
		settings: {
			issuer: {
				name: 'Rossi Arredamenti srl',
				vat: 'IT01234567890',
				email: 'preventivi@rossi.test',
				phone: '+39 02 1234567',
				address: 'Via Roma 1, 20100 Milano',
				iban: 'IT60X0542811101000000123456'
			},
			prefix: 'P-',
			vat: 22,
			validityDays: 30,
			priceField: 'gross1',
			payment: 'Bonifico a 30 giorni',
			notes: 'Prezzi IVA esclusa.'
		},
		quotes,
		next,
		easyfatt: { link: null, exported: ['sent', 'accepted'], issued: 0 },
		pdfs: []
	};
}

/** Turns the sample company's "quotes" activation on (the shared seed has it paused). */
export function activateQuotes(state, company = '42') {
	const entry = state.company(company)?.modules.find((m) => m.id === 'quotes');
	if (entry) {
		entry.status = 'active';
		entry.label = entry.label || 'Preventivi';
	}
}

const label = (q) => (q.customer?.company || q.customer?.name || '').toLowerCase();

function matches(q, text, prefix) {
	if (!text) return true;
	const needle = text.toLowerCase();
	const hay = [
		`${prefix}${q.number}/${q.year}`,
		q.customer?.company,
		q.customer?.name,
		q.customer?.email,
		q.notes
	]
		.filter(Boolean)
		.join('\n')
		.toLowerCase();
	return hay.includes(needle);
}

const ORDER = {
	recent: (a, b) => b.createdAt - a.createdAt || b.id.localeCompare(a.id),
	oldest: (a, b) => a.createdAt - b.createdAt || a.id.localeCompare(b.id),
	updated: (a, b) => b.updatedAt - a.updatedAt || b.id.localeCompare(a.id),
	total_desc: (a, b) => b.totalCents - a.totalCents || b.id.localeCompare(a.id),
	total_asc: (a, b) => a.totalCents - b.totalCents || a.id.localeCompare(b.id),
	customer: (a, b) => label(a).localeCompare(label(b), 'it') || a.id.localeCompare(b.id)
};

function statsOf(quotes) {
	const byStatus = Object.fromEntries(STATUSES.map((s) => [s, { n: 0, cents: 0 }]));
	for (const q of quotes) {
		byStatus[q.status].n += 1;
		byStatus[q.status].cents += q.totalCents;
	}
	return { count: quotes.length, byStatus };
}

/** One page of the list; `error` when a parameter is not one the API takes. */
function listOf(activation, params) {
	const q = (params.get('q') ?? '').trim();
	const status = params.get('status');
	const sort = params.get('sort') ?? 'recent';
	const limit = params.has('limit') ? Number(params.get('limit')) : 50;
	const offset = params.has('offset') ? Number(params.get('offset')) : 0;
	if (status !== null && !STATUSES.includes(status)) return { error: 'stato non valido' };
	if (!SORTS.includes(sort)) return { error: 'ordinamento non valido' };
	if (!Number.isInteger(limit) || limit < 1 || limit > 200) return { error: 'limit non valido' };
	if (!Number.isInteger(offset) || offset < 0) return { error: 'offset non valido' };
	const searched = activation.quotes.filter((x) => matches(x, q, activation.settings.prefix));
	const filtered = status ? searched.filter((x) => x.status === status) : searched;
	const sorted = [...filtered].sort(ORDER[sort]);
	return {
		quotes: sorted.slice(offset, offset + limit).map(publicQuote),
		total: filtered.length,
		// The figures are the activation's, whatever the search and filter.
		stats: statsOf(activation.quotes)
	};
}

const publicQuote = ({ updatedAt: _u, ...q }) => q;

const text = (v) => (typeof v === 'string' ? v : '');
const customerFrom = (c) =>
	Object.fromEntries(
		['company', 'name', 'vat', 'email', 'phone', 'address'].map((k) => [k, text(c?.[k])])
	);
const linesFrom = (lines) =>
	(Array.isArray(lines) ? lines : []).map((l) => ({
		code: text(l?.code),
		description: text(l?.description),
		qty: finite(l?.qty),
		um: text(l?.um),
		price: finite(l?.price),
		discount: Math.min(100, Math.max(0, finite(l?.discount))),
		vat: Math.min(100, Math.max(0, finite(l?.vat)))
	}));

const isoDay = (seconds) => new Date(seconds * 1000).toISOString().slice(0, 10);

/** A small valid one-page PDF naming the quote, drawn in the brand colour when it is "#rrggbb". */
export function quotePdf(title, brand) {
	const escape = (s) => s.replace(/[\\()]/g, (c) => `\\${c}`).replace(/[^\x20-\x7e]/g, '?');
	const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(brand ?? '');
	const colour = m
		? m
				.slice(1)
				.map((h) => (parseInt(h, 16) / 255).toFixed(3))
				.join(' ')
		: '0 0 0';
	const content = `${colour} rg BT /F1 18 Tf 56 780 Td (${escape(title)}) Tj ET`;
	const objects = [
		'<< /Type /Catalog /Pages 2 0 R >>',
		'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
		'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
		`<< /Length ${Buffer.byteLength(content)} >>\nstream\n${content}\nendstream`,
		'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
	];
	let out = '%PDF-1.4\n';
	const offsets = [];
	objects.forEach((body, i) => {
		offsets.push(Buffer.byteLength(out));
		out += `${i + 1} 0 obj\n${body}\nendobj\n`;
	});
	const xref = Buffer.byteLength(out);
	out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
	for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
	out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
	return Buffer.from(out, 'latin1');
}

export function quotesRoutes(state) {
	state.onReset(() => {
		state.quotes = { '42/qu-1': defaultQuotes() };
	});

	function caller(req, co) {
		const person = bearerPerson(state, req);
		if (!person) return { status: 401, message: 'sessione non valida' };
		const company = state.seed.companies.find((c) => numeric(c.id) === co);
		if (!company) return { status: 404, message: 'azienda non trovata' };
		const acting = req.headers['x-quilo-as-client'];
		if (acting && !person.isAdmin) return { status: 403, message: 'non autorizzato' };
		if (!person.isAdmin && !person.companies.includes(company.id))
			return { status: 403, message: 'non autorizzato' };
		return { person, staff: person.isAdmin && !acting };
	}

	const catalogSummary = (co) => {
		const catalog = state.agent?.catalogs?.get(co);
		if (!catalog) return { count: 0 };
		const { products, ...rest } = catalog;
		return { ...rest, count: Array.isArray(products) ? products.length : 0 };
	};

	return async function handle(req, res, url, body) {
		const m = /^\/app\/quotes\/([^/]+)\/([^/]+)(\/.*)?$/.exec(url.pathname);
		if (!m) return false;
		const reply = (status, value) => (send(res, status, value), true);
		const fail = (status, message) => (apiError(res, status, message), true);
		const co = decodeURIComponent(m[1]);
		const inst = decodeURIComponent(m[2]);
		const rest = m[3] ?? '';
		const who = caller(req, co);
		if (who.status) return fail(who.status, who.message);
		const activation = state.quotes[`${co}/${inst}`];
		if (!activation) return fail(404, 'modulo non trovato');
		const now = Math.floor(Date.now() / 1000);
		const input = parseJson(body);
		const key = `${req.method} ${rest}`;

		if (key === 'GET ' || key === 'GET /list') {
			const page = listOf(activation, url.searchParams);
			if (page.error) return fail(400, page.error);
			if (rest === '/list') return reply(200, page);
			return reply(200, {
				settings: activation.settings,
				catalog: catalogSummary(co),
				...page
			});
		}
		if (key === 'PUT /settings') {
			if (!input || typeof input !== 'object') return fail(400, 'impostazioni non valide');
			const days = Number(input.validityDays);
			if (!Number.isInteger(days) || days < 1 || days > 365)
				return fail(400, 'validità tra 1 e 365 giorni');
			activation.settings = {
				issuer: Object.fromEntries(
					['name', 'vat', 'email', 'phone', 'address', 'iban'].map((k) => [
						k,
						text(input.issuer?.[k])
					])
				),
				prefix: text(input.prefix),
				vat: Math.min(100, Math.max(0, finite(input.vat))),
				validityDays: days,
				priceField: text(input.priceField) || 'gross1',
				payment: text(input.payment),
				notes: text(input.notes)
			};
			return reply(204);
		}
		if (key === 'POST ') {
			if (!input || typeof input !== 'object') return fail(400, 'richiesta non valida');
			const year = new Date(now * 1000).getUTCFullYear();
			activation.next[year] = (activation.next[year] ?? 0) + 1;
			const lines = linesFrom(input.lines);
			const quote = {
				id: `q-${now.toString(36)}-${Object.values(activation.next).reduce((a, b) => a + b, 0)}`,
				number: activation.next[year],
				year,
				status: 'draft',
				customer: customerFrom(input.customer),
				lines,
				notes: input.notes === undefined ? activation.settings.notes : text(input.notes),
				validUntil: isoDay(now + activation.settings.validityDays * DAY),
				createdAt: now,
				updatedAt: now,
				totalCents: totalCents(lines)
			};
			activation.quotes.push(quote);
			return reply(200, publicQuote(quote));
		}
		if (key === 'GET /easyfatt' || key === 'POST /easyfatt') {
			if (!who.staff) return fail(403, 'solo per il team');
			const e = activation.easyfatt;
			if (req.method === 'POST') {
				e.issued += 1;
				e.link = {
					products: `https://api.example.test/easyfatt/${co}/${inst}/products`,
					quotes: `https://api.example.test/easyfatt/${co}/${inst}/orders`,
					login: `ef-${co}-${e.issued}`,
					password: `pw${e.issued}-Zq81xKv3`,
					productsSync: e.link?.productsSync ?? null,
					quotesSync: e.link?.quotesSync ?? null
				};
			}
			return reply(200, { link: e.link, exported: e.exported });
		}
		const one = /^\/([^/]+)(\/pdf)?$/.exec(rest);
		if (!one) return false;
		const id = decodeURIComponent(one[1]);
		const quote = activation.quotes.find((q) => q.id === id);
		if (!quote) return fail(404, 'preventivo non trovato');
		if (one[2] && req.method === 'GET') {
			const brand = url.searchParams.get('brand');
			activation.pdfs.push({ id, brand });
			const title = `Preventivo ${activation.settings.prefix}${quote.number}/${quote.year}`;
			res.writeHead(200, { 'Content-Type': 'application/pdf' });
			res.end(quotePdf(title, brand));
			return true;
		}
		if (one[2]) return false;
		if (req.method === 'PATCH') {
			if (!input || typeof input !== 'object') return fail(400, 'richiesta non valida');
			if (input.status !== undefined && !STATUSES.includes(input.status))
				return fail(400, 'stato non valido');
			if (input.customer !== undefined) quote.customer = customerFrom(input.customer);
			if (input.lines !== undefined) quote.lines = linesFrom(input.lines);
			if (input.notes !== undefined) quote.notes = text(input.notes);
			if (input.validUntil !== undefined)
				quote.validUntil = /^\d{4}-\d{2}-\d{2}$/.test(input.validUntil ?? '')
					? input.validUntil
					: null;
			if (input.status !== undefined) quote.status = input.status;
			quote.totalCents = totalCents(quote.lines);
			quote.updatedAt = now;
			return reply(200, publicQuote(quote));
		}
		if (req.method === 'DELETE') {
			activation.quotes = activation.quotes.filter((q) => q !== quote);
			return reply(204);
		}
		return false;
	};
}
