// The agent console's configuration routes, used by routes/agent.mjs: the
// keys (kept as a hint only), the worker's test chat, the company's MCP
// servers, the number's state at Meta (each part seedable as ok or error),
// the Telegram bot and team group, and the bot's people, approvals and
// expense claims. Seeds live on the agent record; tests change them through
// `state.agent.agents`.

// A 4×4 PNG in four colour squares: a real image the webview decodes.
export const RECEIPT_PNG = Buffer.from(
	'iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAHklEQVR4nGO4IycHRHILbICIAYUjZ3MHiP6DAQoHAAlCGRVcMMkNAAAAAElFTkSuQmCC',
	'base64'
);

const DAY = 86_400;

export function extrasSeed(now, tg) {
	return {
		mcp: [
			{
				instance: 'crm',
				label: 'CRM Rossi',
				url: 'https://crm.example.test/mcp',
				tools: [
					{
						name: 'cliente',
						title: 'Scheda cliente',
						description: 'Legge la scheda di chi scrive',
						readOnly: true,
						channels: ['whatsapp', 'telegram']
					},
					{
						name: 'ordini',
						title: 'Ordini',
						description: 'Gli ordini di chi scrive',
						channels: ['whatsapp']
					},
					{ name: 'tutto', title: 'Tutto il database', description: '<b>ogni</b> dato' }
				]
			},
			{ instance: 'vuoto', label: 'Server vuoto', url: 'https://empty.example.test/mcp', tools: [] }
		],
		worker: { draftSupported: true },
		meta: tg ? null : metaSeed(now),
		teamCodes: 0,
		members: tg
			? [
					{ chatId: 1001, name: 'Marco Rossi', role: 'approver', joinedAt: now - 30 * DAY },
					{ chatId: 1002, name: '<i>Sara</i> Galli', role: 'member', joinedAt: now - 3 * DAY }
				]
			: [],
		invites: tg
			? [{ code: 'inv-old', role: 'member', expiresAt: now + 2 * DAY }] // no link: only role, validity, drop
			: [],
		approvals: tg
			? [
					{
						id: 'ap1',
						kind: 'spesa',
						title: 'Cena con cliente',
						created_at: now - 3600,
						requester_name: 'Sara Galli',
						amount_cents: 8450,
						details: 'Ristorante <b>Da Gino</b>',
						status: 'pending'
					},
					{
						id: 'ap2',
						kind: 'ferie',
						title: 'Ferie di maggio',
						created_at: now - 2 * DAY,
						requester_name: 'Luca Verdi',
						amount_cents: null,
						starts_on: '2026-05-03',
						ends_on: '2026-05-03',
						status: 'pending'
					},
					{
						id: 'ap3',
						kind: 'trasferta',
						title: 'Trasferta a Roma',
						created_at: now - 5 * DAY,
						requester_name: 'Anna Conti',
						amount_cents: 12000,
						starts_on: '2026-04-10',
						ends_on: '2026-04-12',
						status: 'approved',
						decided_by: 'Marco Rossi'
					}
				]
			: [],
		expenses: tg
			? [
					{
						id: 'ex1',
						spent_on: '2026-03-02',
						name: 'Sara Galli',
						supplier: 'Bar "Roma"',
						category: 'pasti',
						amount_cents: 1234,
						note: '=SUM(A1)',
						has_receipt: true
					},
					{
						id: 'ex2',
						spent_on: '2026-02-14',
						name: 'Luca Verdi',
						supplier: 'Autostrade',
						category: 'pedaggi',
						amount_cents: 560,
						note: 'A1; uscita Milano\nritorno',
						has_receipt: false
					},
					{
						id: 'ex3',
						spent_on: '2026-03-20',
						name: 'Marco Rossi',
						amount_cents: null,
						note: '-12,50',
						has_receipt: false
					}
				]
			: [],
		photos: []
	};
}

const ok = (value) => ({ ok: true, value });

function metaSeed(now) {
	return {
		ready: { token: true, appSecret: true },
		fail: {}, // part name → error message, to answer that part as an error
		subscribed: false,
		onboarding: {
			steps: [
				{ step: 'event', ok: true, detail: '' },
				{ step: 'code', ok: true, detail: '' },
				{ step: 'ids', ok: true, detail: '1098765' },
				{ step: 'sync_history', ok: false, detail: 'timeout di Meta' },
				{ step: 'nuovo_passo', ok: true, detail: '' }
			],
			onboardedAt: now - 90 * DAY
		},
		number: {
			verified_name: 'Rossi Arredamenti',
			name_status: 'APPROVED',
			quality_rating: 'GREEN',
			messaging_limit_tier: 'TIER_1K',
			platform_type: 'CLOUD_API',
			is_on_biz_app: true,
			health_status: { can_send_message: 'AVAILABLE' }
		},
		waba: { name: 'Rossi WABA', account_review_status: 'APPROVED' },
		profile: {
			about: 'Mobili su misura',
			address: 'Via Roma 1, Milano',
			description: 'Dal 1978',
			email: 'info@rossi.example.test',
			websites: ['https://rossi.example.test'],
			vertical: 'RETAIL',
			profile_picture_url: 'javascript:alert(1)'
		},
		verticals: ['UNDEFINED', 'RETAIL', 'HOTEL', 'OTHER'],
		templates: [
			{
				id: 't1',
				name: 'promemoria',
				status: 'APPROVED',
				category: 'UTILITY',
				language: 'it',
				components: [
					{ type: 'HEADER', text: 'Promemoria' },
					{ type: 'BODY', text: 'Ciao {{1}}, ci vediamo <b>{{2}}</b>.' },
					{ type: 'FOOTER', text: 'Rossi Arredamenti' }
				],
				rejected_reason: 'NONE'
			},
			{
				id: 't2',
				name: 'offerta',
				status: 'REJECTED',
				category: 'MARKETING',
				language: 'it',
				components: [{ type: 'BODY', text: 'Sconto del 20%' }],
				rejected_reason: 'INVALID_FORMAT'
			}
		],
		pricing: [
			{ category: 'MARKETING', type: 'REGULAR', volume: 120, cost: 6.3 },
			{ category: 'UTILITY', type: 'REGULAR', volume: 40, cost: 0.8 },
			{ category: 'MARKETING', type: 'REGULAR', volume: 30, cost: 1.575 }
		],
		wabas: [
			{
				id: '20406080',
				wabaName: 'Rossi WABA',
				businessId: '30507090',
				businessName: 'Rossi S.r.l.',
				numbers: [
					{
						displayPhone: '+39 02 1234 5678',
						verifiedName: 'Rossi Arredamenti',
						phoneNumberId: '1098765'
					},
					{ displayPhone: '+39 02 8765 4321', verifiedName: '', phoneNumberId: '1098766' }
				]
			},
			{ id: '20406099', wabaName: '', numbers: [] }
		],
		hidden: {
			// Reachable only when asked by its id.
			5556667778: {
				id: '5556667778',
				wabaName: 'Altro account',
				numbers: [{ displayPhone: '+39 06 111', verifiedName: 'Altro', phoneNumberId: '77' }]
			}
		}
	};
}

function metaState(agent) {
	const m = agent.extras.meta;
	const part = (name, value) => (m.fail[name] ? { ok: false, error: m.fail[name] } : ok(value));
	const n = agent.number;
	return {
		ready: m.ready,
		ids: { wabaId: n.wabaId, phoneNumberId: n.phoneNumberId, businessId: n.businessId },
		number: part('number', m.number),
		waba: part('waba', m.waba),
		subscribed: part('subscribed', m.subscribed),
		onboarding: m.onboarding,
		profile: part('profile', m.profile),
		verticals: m.verticals,
		templates: part('templates', m.templates),
		pricing: part('pricing', m.pricing)
	};
}

const TOKEN = /^\d{5,}:[A-Za-z0-9_-]{20,}$/;

/**
 * Answers a staff path of an agent (rest after "/admin/wa/{co}/{inst}"), or
 * returns false. `b` is the parsed JSON body, `raw` the body's bytes.
 */
export function staffExtra(state, agent, { req, rest, b, raw, url, now, reply, fail }) {
	const x = agent.extras;
	const n = agent.number;
	if (rest === '/anthropic' && req.method === 'PUT') {
		if (b.key === null) {
			n.anthropic = { hasKey: false, hint: '' };
			return reply(204);
		}
		if (typeof b.key !== 'string' || !/^sk-ant-[A-Za-z0-9_-]{8,}$/.test(b.key))
			return fail(400, 'Anthropic ha rifiutato la chiave');
		n.anthropic = { hasKey: true, hint: b.key.slice(-4) };
		return reply(204);
	}
	if (rest === '/calendar' && req.method === 'PUT') {
		n.calendar = {
			user: String(b.user ?? ''),
			event: String(b.event ?? ''),
			hasKey: n.calendar?.hasKey === true || (typeof b.key === 'string' && b.key !== '')
		};
		return reply(204);
	}
	if (rest === '/worker/test' && req.method === 'POST') {
		const messages = Array.isArray(b.messages) ? b.messages : [];
		const last = messages.at(-1);
		if (!last || last.role !== 'user') return fail(400, 'manca il messaggio');
		if (/errore/i.test(last.content))
			return reply(200, { error: { message: 'Il modello non ha risposto' } });
		const kb = b.draft === true && x.worker.draftSupported ? 'draft' : 'published';
		const version =
			kb === 'draft'
				? `bozza v${agent.draft.version}`
				: `versione ${agent.knowledge?.version ?? 0}`;
		const tools = /divano/i.test(last.content)
			? [{ name: 'cerca_prodotti', input: { q: 'divano', html: '<b>x</b>' } }]
			: [];
		return reply(200, {
			reply: `Risposta ${messages.filter((m) => m.role === 'user').length} dalla ${version}: <i>${last.content}</i>`,
			tools,
			kb
		});
	}
	if (rest === '/tg/mcp' && req.method === 'GET') return reply(200, { servers: x.mcp });
	if (rest.startsWith('/meta')) {
		const m = x.meta;
		if (!m) return fail(404, 'nessun numero WhatsApp');
		if (rest === '/meta' && req.method === 'GET') return reply(200, metaState(agent));
		if (rest === '/meta/numbers' && req.method === 'GET') {
			const waba = url.searchParams.get('waba');
			if (waba) {
				const found = m.hidden[waba] ?? m.wabas.find((w) => w.id === waba);
				return reply(200, {
					wabas: found ? [found] : [],
					notes: found ? [] : [`WABA ${waba} non trovato`]
				});
			}
			return reply(200, { wabas: m.wabas, notes: [] });
		}
		if (rest === '/meta/profile' && req.method === 'PUT') {
			m.profile = { ...m.profile, ...b };
			return reply(204);
		}
		if (rest === '/meta/photo' && req.method === 'PUT') {
			const type = req.headers['content-type'] ?? '';
			if (!/^image\/(jpeg|png)$/.test(type)) return fail(400, 'formato non accettato');
			x.photos.push({ type, bytes: raw });
			return reply(204);
		}
		if (rest === '/meta/templates' && req.method === 'POST') {
			if (!b.name || !b.body) return fail(400, 'nome e testo obbligatori');
			if (m.templates.some((t) => t.name === b.name))
				return fail(409, 'esiste già un modello con questo nome');
			m.templates.push({
				id: `t${state.agent.nextId++}`,
				name: b.name,
				status: 'PENDING',
				category: b.category,
				language: b.language,
				components: [
					...(b.header ? [{ type: 'HEADER', text: b.header }] : []),
					{ type: 'BODY', text: b.body },
					...(b.footer ? [{ type: 'FOOTER', text: b.footer }] : [])
				],
				buttons: b.buttons,
				examples: b.examples
			});
			return reply(204);
		}
		let t;
		if ((t = /^\/meta\/templates\/([^/]+)$/.exec(rest)) && req.method === 'DELETE') {
			const name = decodeURIComponent(t[1]);
			const before = m.templates.length;
			m.templates = m.templates.filter((tpl) => tpl.name !== name);
			return m.templates.length < before ? reply(204) : fail(404, 'modello non trovato');
		}
		if (rest === '/meta/subscribe' && req.method === 'POST') {
			m.subscribed = true;
			return reply(204);
		}
		return false;
	}
	if (rest === '/telegram' && req.method === 'PUT') {
		if (typeof b.token !== 'string' || !TOKEN.test(b.token))
			return fail(400, 'Telegram non riconosce il token');
		n.telegram = { username: 'rossi_team_bot', teamLinked: false };
		n.connected = true;
		return reply(204);
	}
	if (rest === '/telegram' && req.method === 'DELETE') {
		n.telegram = { username: null, teamLinked: false };
		n.connected = false;
		return reply(204);
	}
	if (rest === '/telegram/team' && req.method === 'POST') {
		x.teamCodes += 1;
		return reply(200, { command: `/collega TEAM-${x.teamCodes}` });
	}
	if (rest === '/telegram/team' && req.method === 'DELETE') {
		n.telegram = { ...n.telegram, teamLinked: false };
		return reply(204);
	}
	return false;
}

/** Answers a path of the bot's people (rest after "/wa/{co}/{inst}"), or returns false. */
export function peopleExtra(state, agent, { req, rest, b, now, reply, fail, send }) {
	const x = agent.extras;
	let m;
	if (rest === '/tg/people' && req.method === 'GET')
		return reply(200, { members: x.members, invites: x.invites });
	if (rest === '/tg/invites' && req.method === 'POST') {
		if (b.role !== 'member' && b.role !== 'approver') return fail(400, 'ruolo non valido');
		const code = `inv${state.agent.nextId++}`;
		const bot = agent.number.telegram?.username ?? 'bot';
		x.invites.push({
			code,
			role: b.role,
			expiresAt: now + 7 * DAY,
			link: `https://t.me/${bot}?start=${code}`
		});
		return reply(204);
	}
	if ((m = /^\/tg\/invites\/([^/]+)$/.exec(rest)) && req.method === 'DELETE') {
		const code = decodeURIComponent(m[1]);
		x.invites = x.invites.filter((i) => i.code !== code);
		return reply(204);
	}
	if ((m = /^\/tg\/members\/([^/]+)$/.exec(rest))) {
		const id = decodeURIComponent(m[1]);
		const member = x.members.find((p) => String(p.chatId) === id);
		if (!member) return fail(404, 'persona non trovata');
		if (req.method === 'PATCH') {
			if (b.role !== 'member' && b.role !== 'approver') return fail(400, 'ruolo non valido');
			member.role = b.role;
			return reply(204);
		}
		if (req.method === 'DELETE') {
			x.members = x.members.filter((p) => p !== member);
			return reply(204);
		}
	}
	if (rest === '/tg/approvals' && req.method === 'GET')
		return reply(200, { approvals: x.approvals });
	if ((m = /^\/tg\/approvals\/([^/]+)$/.exec(rest)) && req.method === 'POST') {
		const found = x.approvals.find((a) => a.id === decodeURIComponent(m[1]));
		if (!found) return fail(404, 'richiesta non trovata');
		if (found.status !== 'pending') return fail(409, 'già decisa');
		if (b.decision !== 'approved' && b.decision !== 'rejected')
			return fail(400, 'decisione non valida');
		found.status = b.decision;
		found.decided_by = 'Quilo';
		return reply(204);
	}
	if (rest === '/tg/expenses' && req.method === 'GET') return reply(200, { expenses: x.expenses });
	if ((m = /^\/tg\/expenses\/([^/]+)\/receipt$/.exec(rest)) && req.method === 'GET') {
		const found = x.expenses.find((e) => e.id === decodeURIComponent(m[1]));
		if (!found || !found.has_receipt) return fail(404, 'scontrino non trovato');
		send(200, RECEIPT_PNG, { 'Content-Type': 'image/png' });
		return true;
	}
	return false;
}
