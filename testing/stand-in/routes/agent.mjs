// The product API's routes for the messaging-agent console: "/app/wa/…" for
// customers (and staff), "/app/admin/wa/…" for staff only, "/app/catalog/…"
// for the product catalogue. Agents live in `state.agent.agents` by
// "company/instance", seeded at every reset on the sample company (a WhatsApp
// agent "wa-1" and a Telegram agent "tg-1", with their module entries) and
// changed by the requests as a real server would. `addAgentModules` adds
// their module entries to the company.
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';
import { extrasSeed, peopleExtra, staffExtra } from './agent-extras.mjs';

const numeric = (id) => String(id).slice(String(id).lastIndexOf('/') + 1);
const DAY = 86_400;

/** The server's clock in seconds (settable: `state.agent.clock`). */
const nowSeconds = (state) => state.agent.clock ?? Math.floor(Date.now() / 1000);
const dayText = (seconds) => new Date(seconds * 1000).toISOString().slice(0, 10);
const iso = (seconds) => new Date(seconds * 1000).toISOString().replace('.000Z', 'Z');

const KNOWLEDGE = {
	business: {
		name: 'Rossi Arredamenti',
		about: 'Mobili su misura dal 1978.',
		site: 'https://rossi.example.test',
		contacts: 'Via Roma 1, Milano'
	},
	services: [
		{
			name: 'Cucina su misura',
			description: 'Progetto e montaggio.',
			duration: '6 settimane',
			price: 'da 8.000 €',
			sayPrice: true
		},
		{ name: 'Sopralluogo', description: '', duration: '1 ora', price: '50 €', sayPrice: false }
	],
	faq: [{ q: 'Fate consegne?', a: 'Sì, in tutta la Lombardia.' }],
	hours: { regular: 'Lun–Sab 9–19', closures: 'Agosto', places: 'Milano' },
	policies: {
		payments: 'Bonifico o carta',
		cancellations: '',
		returns: '',
		warranty: '2 anni',
		times: ''
	},
	dontSay: ['Prezzi dei concorrenti'],
	handoff: {
		topics: ['reclami', 'preventivi sopra 10.000 €'],
		who: 'Marco',
		when: 'In orario di negozio'
	},
	tone: { address: 'lei', style: 'formale', languages: 'italiano, inglese' }
};

function activity(now, seed) {
	const days = [];
	for (let i = 0; i < 35; i++) {
		if (i % 9 === 4) continue; // a few days without any record
		const conversations = (i * seed) % 13;
		days.push({
			day: dayText(now - i * DAY),
			conversations,
			handoffs: i % 5 === 0 ? 1 : 0,
			bookings: i % 4 === 0 ? 2 : 0,
			tokens_in: conversations * 1200,
			tokens_out: conversations * 300,
			cost_micro_usd: conversations * 21_000,
			meta_paid_messages: i % 3
		});
	}
	return days;
}

function agentSeed(now, { channel, instance }) {
	const tg = channel === 'telegram';
	return {
		instance,
		number: {
			channel,
			connected: true,
			aiEnabled: true,
			aiPausedBy: null,
			aiPausedAt: null,
			displayName: tg ? '' : 'Rossi Arredamenti',
			displayPhone: tg ? '' : '+39 02 1234 5678',
			phoneNumberId: tg ? '' : '1098765',
			wabaId: tg ? '' : '20406080',
			businessId: tg ? '' : '30507090',
			telegram: tg ? { username: 'rossi_bot', teamLinked: true } : undefined,
			tools: tg
				? {
						calendar: false,
						on: {
							segnalazioni: true,
							rapportini: true,
							documenti: false,
							approvazioni: true,
							note_spese: true
						}
					}
				: { calendar: true, on: { prenota: true, passa_a_persona: true } },
			settings: {
				autoReply: true,
				model: 'standard',
				timezone: 'Europe/Rome',
				maxTokens: 800,
				maxToolRounds: 4,
				pauseHours: 12,
				manualPauseHours: 24,
				intro: "Sono l'assistente automatico di Rossi Arredamenti.",
				handoffMessage: 'Ti passo a una persona del negozio.',
				nonTextReply: 'Per ora leggo solo testo.',
				media: { images: true, pdf: false },
				tools: tg
					? {
							segnalazioni: true,
							rapportini: true,
							documenti: false,
							approvazioni: true,
							note_spese: true
						}
					: { prenota: true, passa_a_persona: true },
				testNumbers: ['+39 333 000 1111'],
				mcpTools: ['crm:cliente'],
				access: 'members'
			},
			anthropic: { hasKey: true, hint: 'x9Qa' },
			calendar: { user: '', event: '', hasKey: false },
			compliance: {
				contract: 'Firmato il 2026-01-10',
				dpa: 'Firmata',
				privacyNotice: '',
				verifiedOn: '2026-01-12',
				notes: ''
			},
			onboarding: { status: 'live', steps: [], onboardedAt: now - 90 * DAY }
		},
		status: tg ? undefined : { quality: 'GREEN', limit: 'TIER_1K' },
		activity: activity(now, tg ? 3 : 7),
		handoffs: [
			{
				contact: 'Giulia Bianchi',
				at: now - 3600,
				reason: 'Chiede un preventivo sopra 10.000 €',
				pausedUntil: now + 6 * 3600,
				wa: '393331112222'
			},
			{
				contact: 'Luca Verdi',
				at: now - 2 * DAY,
				reason: 'Reclamo su una consegna',
				pausedUntil: now - DAY,
				wa: '393334445555'
			},
			{
				contact: '<img src=x onerror=alert(1)>',
				at: now - 5 * DAY,
				reason: 'Vuole parlare con Marco'
			},
			{ contact: 'Paolo Neri', at: now - 9 * DAY, reason: 'Orari speciali' }
		],
		bookings: [
			{
				id: 'b1',
				starts_at: iso(now + 2 * DAY),
				status: 'confirmed',
				name: 'Giulia Bianchi',
				email: 'giulia@example.test'
			},
			{
				id: 'b2',
				starts_at: new Date((now + DAY) * 1000).toISOString().replace('Z', '+00:00'),
				status: 'rescheduled',
				name: 'Sara Galli',
				email: ''
			},
			{
				id: 'b3',
				starts_at: iso(now + 3 * DAY),
				status: 'cancelled',
				name: 'Franco Riva',
				email: 'franco@example.test'
			},
			{
				id: 'b4',
				starts_at: iso(now - 2 * DAY),
				status: 'confirmed',
				name: 'Anna Conti',
				email: ''
			},
			{ id: 'b5', starts_at: 'non una data', status: 'confirmed', name: '' }
		],
		requests: [
			{
				id: 'r4',
				kind: 'faq',
				data: { items: [{ q: 'Parcheggio?', a: 'Sì, gratuito.' }] },
				status: 'sent',
				reason: null,
				author: { name: 'Anna Rossi', email: 'anna@rossi.test' },
				createdAt: now - 3600,
				updatedAt: now - 3600
			},
			{
				id: 'r3',
				kind: 'hours',
				data: { regular: 'Lun–Sab 9–19' },
				status: 'working',
				reason: null,
				author: { name: 'Anna Rossi' },
				createdAt: now - DAY,
				updatedAt: now - DAY
			},
			{
				id: 'r2',
				kind: 'services',
				data: { items: [{ name: 'Sopralluogo', price: '50 €', sayPrice: false }] },
				status: 'published',
				reason: null,
				author: { name: 'Anna Rossi' },
				createdAt: now - 4 * DAY,
				updatedAt: now - 3 * DAY
			},
			{
				id: 'r1',
				kind: 'mystery',
				data: '<b>testo</b>',
				status: 'rejected',
				reason: 'Non è chiaro <i>cosa</i> cambiare',
				author: { name: 'Anna Rossi' },
				createdAt: now - 9 * DAY,
				updatedAt: now - 8 * DAY
			}
		],
		notices: [
			{
				id: 'n1',
				text: 'Chiusi per inventario',
				startsOn: dayText(now + 5 * DAY),
				endsOn: dayText(now + 6 * DAY),
				status: 'proposed',
				reason: null
			},
			{
				id: 'n2',
				text: 'Saldi del 20% sui divani',
				startsOn: dayText(now - DAY),
				endsOn: dayText(now + 10 * DAY),
				status: 'approved',
				reason: null
			},
			{
				id: 'n3',
				text: 'Aperti a Natale',
				startsOn: dayText(now - 30 * DAY),
				endsOn: dayText(now - 29 * DAY),
				status: 'rejected',
				reason: 'Non è vero'
			}
		],
		knowledge: { version: 2, publishedAt: now - 6 * DAY, content: KNOWLEDGE },
		draft: {
			version: 3,
			content: {
				...KNOWLEDGE,
				tone: { languages: 'italiano, inglese', style: 'formale', address: 'lei' }
			},
			rules: 'Non promettere date di consegna.'
		},
		versions: [
			{ version: 2, published_at: now - 6 * DAY, content: KNOWLEDGE, rules: '' },
			{
				version: 1,
				published_at: now - 40 * DAY,
				content: { business: { name: 'Rossi' } },
				rules: ''
			}
		],
		workerReady: true,
		graphReady: !tg,
		logs: [
			{
				at: now - 600,
				level: 'error',
				source: 'worker',
				code: 'E_TIMEOUT',
				message: 'Nessuna risposta dal modello in 30 s'
			},
			{
				at: now - 1200,
				level: 'warn',
				source: 'meta',
				message: 'Qualità del numero scesa a <b>YELLOW</b>'
			},
			{ at: now - 1800, level: 'info', source: 'webhook', message: 'Messaggio ricevuto' }
		],
		priceUse: { priceField: 'gross1', sayPrice: true, sayStock: false },
		extras: extrasSeed(now, tg)
	};
}

function catalogSeed(now) {
	return {
		source: 'easyfatt',
		where: 'Easyfatt Enterprise in negozio',
		count: 4,
		lastSync: { at: now - DAY, count: 4, error: '' },
		easyfatt: { url: 'https://api.example.test/easyfatt/42', login: 'rossi-42', hasKey: false },
		products: [
			{
				code: 'DIV-01',
				description: 'Divano tre posti',
				category: 'Divani',
				prices: { gross1: 1220, net1: 1000, gross2: 1098 },
				availableQty: 3,
				um: 'pz'
			},
			{
				code: 'TAV-02',
				description: 'Tavolo in rovere',
				category: 'Tavoli',
				prices: { gross1: 610, net2: 450 },
				availableQty: 0,
				um: 'pz'
			},
			{ code: 'SED-03', description: 'Sedia imbottita', prices: { net1: 80 }, um: 'pz' },
			{
				code: 'MON-04',
				description: 'Montaggio a domicilio',
				category: 'Servizi',
				prices: { gross1: 122, net1: null }
			}
		]
	};
}

/**
 * Adds the two agents' module entries (with their blocks) to the sample
 * company. Kept out of the default seed so that the other families' figures
 * and module lists stay as they are; suites of the console call it.
 */
export function addAgentModules(state) {
	state.company('42')?.modules.push(
		{
			id: 'whatsapp',
			instance: 'wa-1',
			status: 'active',
			label: 'Agente WhatsApp',
			blocks: [
				{
					key: 'documenti',
					type: 'files',
					title: { it: 'Documenti', en: 'Documents' },
					visibility: 'client_write'
				}
			]
		},
		{
			id: 'telegram',
			instance: 'tg-1',
			status: 'active',
			label: 'Bot del team',
			blocks: [
				{
					key: 'segnalazioni',
					type: 'notes',
					title: { it: 'Segnalazioni', en: 'Reports' },
					visibility: 'client_write'
				},
				{
					key: 'rapportini',
					type: 'files',
					title: { it: 'Rapportini', en: 'Work sheets' },
					visibility: 'client_write'
				},
				{
					key: 'accessi',
					type: 'credentials',
					title: { it: 'Accessi del bot', en: 'Bot logins' },
					visibility: 'client_read'
				}
			]
		}
	);
}

export function agentRoutes(state) {
	state.onReset(() => {
		const now = Math.floor(Date.now() / 1000);
		state.agent = { agents: new Map(), catalogs: new Map(), clock: null, nextId: 10, keys: 0 };
		state.agent.agents.set('42/wa-1', agentSeed(now, { channel: 'whatsapp', instance: 'wa-1' }));
		state.agent.agents.set('42/tg-1', agentSeed(now, { channel: 'telegram', instance: 'tg-1' }));
		state.agent.catalogs.set('42', catalogSeed(now));
	});

	/** Who asks and whether for the staff: a customer of the company, or staff (not acting as a client). */
	function caller(req, co) {
		const person = bearerPerson(state, req);
		if (!person) return { status: 401, message: 'sessione non valida' };
		const company = state.seed.companies.find((c) => numeric(c.id) === co);
		if (!company) return { status: 404, message: 'azienda non trovata' };
		const acting = req.headers['x-quilo-as-client'];
		if (acting && !person.isAdmin) return { status: 403, message: 'non autorizzato' };
		if (!person.isAdmin && !person.companies.includes(company.id))
			return { status: 403, message: 'non autorizzato' };
		return { person, staff: person.isAdmin && !acting, isAdmin: person.isAdmin };
	}

	function clientView(agent, catalog, role) {
		const {
			number,
			status,
			activity: days,
			handoffs,
			bookings,
			requests,
			notices,
			knowledge
		} = agent;
		const {
			telegram,
			tools,
			channel,
			connected,
			aiEnabled,
			aiPausedBy,
			aiPausedAt,
			displayName,
			displayPhone
		} = number;
		return {
			...(role ? { role } : {}),
			me: null,
			number: {
				channel,
				connected,
				aiEnabled,
				aiPausedBy,
				aiPausedAt,
				displayName,
				displayPhone,
				telegram,
				tools
			},
			status,
			activity: days,
			handoffs,
			bookings,
			requests,
			notices,
			knowledge,
			catalog: catalogState(catalog, agent)
		};
	}

	const catalogState = (catalog, agent) => {
		const { products, ...rest } = catalog;
		return { ...rest, ...(agent ? agent.priceUse : {}) };
	};

	function staffView(agent, catalog) {
		return {
			...clientView(agent, catalog, 'admin'),
			number: agent.number,
			draft: agent.draft,
			versions: agent.versions.map(({ version, published_at }) => ({ version, published_at })),
			workerReady: agent.workerReady,
			graphReady: agent.graphReady,
			logs: agent.logs
		};
	}

	const author = (person) => ({ name: person.name, email: person.email });

	return async function handle(req, res, url, body) {
		const path = url.pathname;
		let m;
		const reply = (status, value) => (send(res, status, value), true);
		const fail = (status, message) => (apiError(res, status, message), true);

		if ((m = /^\/app\/catalog\/([^/]+)(\/key|\/search)?$/.exec(path))) {
			const co = decodeURIComponent(m[1]);
			const who = caller(req, co);
			if (who.status) return fail(who.status, who.message);
			const catalog = state.agent.catalogs.get(co);
			if (!catalog) return fail(404, 'catalogo non trovato');
			if (!m[2] && req.method === 'GET') return reply(200, catalogState(catalog));
			if (!m[2] && req.method === 'PUT') {
				const b = parseJson(body) ?? {};
				catalog.source = String(b.source ?? '');
				catalog.where = String(b.where ?? '');
				return reply(204);
			}
			if (m[2] === '/key' && req.method === 'POST') {
				catalog.easyfatt.hasKey = true;
				state.agent.keys += 1;
				return reply(200, { password: `pw-${state.agent.keys}-Xk29q` });
			}
			if (m[2] === '/search' && req.method === 'GET') {
				const q = (url.searchParams.get('q') ?? '').toLowerCase();
				return reply(200, {
					products: catalog.products.filter(
						(p) => p.code.toLowerCase().includes(q) || p.description.toLowerCase().includes(q)
					)
				});
			}
			return false;
		}

		if ((m = /^\/app\/admin\/wa\/requests\/([^/]+)$/.exec(path)) && req.method === 'PATCH') {
			const person = bearerPerson(state, req);
			if (!person) return fail(401, 'sessione non valida');
			if (!person.isAdmin || req.headers['x-quilo-as-client']) return fail(403, 'non autorizzato');
			const id = decodeURIComponent(m[1]);
			for (const agent of state.agent.agents.values()) {
				const found = agent.requests.find((r) => r.id === id);
				if (found) {
					const b = parseJson(body) ?? {};
					found.status = b.status;
					found.reason = b.reason ?? null;
					found.updatedAt = nowSeconds(state);
					return reply(204);
				}
			}
			return fail(404, 'richiesta non trovata');
		}

		m = /^\/app\/(admin\/)?wa\/([^/]+)\/([^/]+)(\/.*)?$/.exec(path);
		if (!m) return false;
		const admin = !!m[1];
		const co = decodeURIComponent(m[2]);
		const inst = decodeURIComponent(m[3]);
		const rest = m[4] ?? '';
		const who = caller(req, co);
		if (who.status) return fail(who.status, who.message);
		if (admin && !who.staff) return fail(403, 'solo per il team');
		const agent = state.agent.agents.get(`${co}/${inst}`);
		if (!agent) return fail(404, 'agente non trovato');
		const catalog = state.agent.catalogs.get(co) ?? catalogSeed(nowSeconds(state));
		const b = parseJson(body) ?? {};
		const now = nowSeconds(state);

		if (!admin) {
			if (rest === '' && req.method === 'GET')
				return reply(200, clientView(agent, catalog, who.staff ? 'admin' : undefined));
			if (rest === '/ai' && req.method === 'POST') {
				const enabled = b.enabled === true;
				Object.assign(agent.number, {
					aiEnabled: enabled,
					aiPausedBy: enabled ? null : who.staff ? 'quilo' : 'client',
					aiPausedAt: enabled ? null : now
				});
				return reply(204);
			}
			if (rest === '/requests' && req.method === 'POST') {
				if (typeof b.kind !== 'string') return fail(400, 'tipo mancante');
				agent.requests.unshift({
					id: `r${state.agent.nextId++}`,
					kind: b.kind,
					data: b.data ?? null,
					status: 'sent',
					reason: null,
					author: author(who.person),
					createdAt: now,
					updatedAt: now
				});
				return reply(204);
			}
			if (rest === '/notices' && req.method === 'POST') {
				if (!b.text || !b.startsOn || !b.endsOn || b.startsOn > b.endsOn)
					return fail(400, 'avviso non valido');
				agent.notices.push({
					id: `n${state.agent.nextId++}`,
					text: String(b.text),
					startsOn: b.startsOn,
					endsOn: b.endsOn,
					status: who.staff ? 'approved' : 'proposed',
					reason: null
				});
				return reply(204);
			}
			if (rest === '/catalog' && req.method === 'PUT') {
				for (const k of ['priceField', 'sayPrice', 'sayStock'])
					if (k in b) agent.priceUse[k] = b[k];
				return reply(204);
			}
			if (rest.startsWith('/tg/'))
				return peopleExtra(state, agent, {
					req,
					rest,
					b,
					now,
					reply,
					fail,
					send: (...a) => send(res, ...a)
				});
			if (rest === '/signup-link' && req.method === 'POST')
				return reply(200, { url: `https://signup.example.test/wa?company=${co}&instance=${inst}` });
			return false;
		}

		if (rest === '' && req.method === 'GET') return reply(200, staffView(agent, catalog));
		if (rest === '/draft' && req.method === 'PUT') {
			agent.draft = {
				version: agent.draft.version,
				content: b.content,
				rules: String(b.rules ?? '')
			};
			return reply(200, agent.draft);
		}
		if (rest === '/publish' && req.method === 'POST') {
			const version = Math.max(0, ...agent.versions.map((v) => v.version)) + 1;
			agent.versions.unshift({
				version,
				published_at: now,
				content: agent.draft.content,
				rules: agent.draft.rules
			});
			agent.knowledge = { version, publishedAt: now, content: agent.draft.content };
			agent.draft = { ...agent.draft, version: version + 1 };
			return reply(200, { version });
		}
		if ((m = /^\/restore\/([^/]+)$/.exec(rest)) && req.method === 'POST') {
			const v = agent.versions.find((x) => String(x.version) === decodeURIComponent(m[1]));
			if (!v) return fail(404, 'versione non trovata');
			agent.draft = { version: agent.draft.version, content: v.content, rules: v.rules };
			return reply(200, agent.draft);
		}
		if ((m = /^\/notices\/([^/]+)$/.exec(rest)) && req.method === 'PATCH') {
			const n = agent.notices.find((x) => x.id === decodeURIComponent(m[1]));
			if (!n) return fail(404, 'avviso non trovato');
			n.status = b.status;
			n.reason = b.reason ?? null;
			return reply(204);
		}
		if (rest === '/worker/unpause' && req.method === 'POST') {
			const h = agent.handoffs.find((x) => x.wa === b.contact);
			if (!h) return fail(404, 'chat non trovata');
			h.pausedUntil = null;
			return reply(204);
		}
		if (rest === '' && req.method === 'PATCH') {
			if ('settings' in b) {
				// Settings merge into the stored ones; the tool switches are what the number reports.
				const settings = { ...agent.number.settings, ...b.settings };
				agent.number.settings = settings;
				if (settings.tools && typeof settings.tools === 'object')
					agent.number.tools = { ...agent.number.tools, on: { ...settings.tools } };
			}
			for (const k of [
				'compliance',
				'displayPhone',
				'displayName',
				'phoneNumberId',
				'wabaId',
				'businessId',
				'onboarding'
			])
				if (k in b) agent.number[k] = b[k];
			return reply(204);
		}
		return staffExtra(state, agent, { req, rest, b, raw: body, url, now, reply, fail });
	};
}
