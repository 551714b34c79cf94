// The product API's staff routes for the team console ("/app/admin/…", staff
// only), the company image settings, and the customer module list built from
// the same company records, so what the console changes shows in "view as
// client". Test controls live under "/__console/".
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';
import { consoleDesk } from './console-desk.mjs';

const numeric = (id) => String(id).slice(String(id).lastIndexOf('/') + 1);
const L = (it, en = it) => ({ it, en });

function manifests() {
	const block = (key, type, title, extra = {}) => ({
		key,
		type,
		title: L(title),
		description: L(`${title}: descrizione`, `${title}: description`),
		default: { enabled: true, visibility: 'client_read' },
		...extra
	});
	const options = (n) =>
		Array.from({ length: n }, (_, i) => ({
			value: `o${i + 1}`,
			label: L(`Opzione ${i + 1}`, `Option ${i + 1}`)
		}));
	return {
		site_feedback: {
			blocks: [
				block('info', 'info', 'Info', {
					fields: [
						{ key: 'sites', type: 'links', label: L('Siti', 'Sites') },
						{ key: 'plan', type: 'select', label: L('Piano', 'Plan'), options: options(5) },
						{ key: 'region', type: 'select', label: L('Regione', 'Region'), options: options(6) },
						{
							key: 'brief',
							type: 'textarea',
							label: L('Brief'),
							help: L('Per il team', 'For the team')
						},
						{ key: 'owner', type: 'text', label: L('Referente', 'Owner'), visibility: 'admin' }
					]
				}),
				block('files', 'files', 'File', { default: { enabled: true, visibility: 'client_write' } }),
				block('survey', 'form', 'Questionario', {
					default: { enabled: false, visibility: 'client_write' }
				}),
				// Skipped by the console: no key, and a type it does not know.
				{ type: 'notes', title: L('Senza chiave') },
				block('mystery', 'hologram', 'Ignoto')
			]
		},
		progetto: {
			blocks: [
				block('timeline', 'timeline', 'Tappe'),
				block('notes', 'notes', 'Note', { default: { enabled: true, visibility: 'admin' } })
			]
		},
		analisi: { blocks: [block('files', 'files', 'File')] },
		brand: { blocks: [block('palette', 'palette', 'Palette')] }
	};
}

function seedCompanies(state) {
	const companies = state.seed.companies;
	const rossi = companies.find((c) => numeric(c.id) === '42');
	if (rossi) {
		Object.assign(rossi, {
			logoId: 'logo-42',
			webhook: null,
			notifyAdmins: null,
			imageSettings: { enabled: true, maxSide: 2000, quality: 82 },
			contacts: [
				{
					id: 'c-1',
					customerId: '9001',
					email: 'anna@rossi.test',
					name: 'Anna Rossi',
					role: 'owner',
					modules: [],
					weekly: true
				}
			]
		});
		rossi.modules.push({
			id: 'site_feedback',
			instance: 'sf-1',
			status: 'active',
			label: 'Revisione sito',
			notes: 'Contratto annuale',
			config: { blocks: { info: { enabled: true, visibility: 'client_read', values: {} } } }
		});
	}
	companies.push(
		{
			id: 'gid://shopify/Company/310',
			name: 'Bianchi Studio',
			logo: null,
			color: null,
			colorSecondary: null,
			webhook: 'https://discord.test/api/webhooks/1/abc',
			notifyAdmins: null,
			imageSettings: { enabled: false, maxSide: 1600, quality: 75 },
			contacts: [],
			modules: [{ id: 'progetto', instance: 'pr-1', status: 'paused', label: '' }]
		},
		{
			id: 'gid://shopify/Company/320',
			name: 'Verdi & Figli',
			logo: null,
			color: '#1a7f37',
			colorSecondary: null,
			webhook: null,
			notifyAdmins: null,
			contacts: [
				{
					id: 'c-2',
					customerId: '9002',
					email: 'luca@verdi.test',
					name: '',
					role: 'member',
					modules: ['an-1'],
					weekly: false
				}
			],
			modules: [{ id: 'analisi', instance: 'an-1', status: 'disabled', label: '' }]
		}
	);
}

// Activation as the console sees it; the record keeps the customer list's shape.
const activationOf = (m) => ({
	id: m.instance,
	module: m.id,
	label: m.label ?? '',
	description: m.description ?? '',
	icon: m.icon ?? '',
	iconUrl: m.iconUrl ?? null,
	group: m.group ?? '',
	status: m.status ?? 'disabled',
	startsAt: m.startsAt ?? null,
	endsAt: m.endsAt ?? null,
	notes: m.notes ?? '',
	config: m.config ?? { blocks: {} }
});

export function consoleRoutes(state) {
	let data;
	state.onReset(() => {
		seedCompanies(state);
		data = {
			manifests: manifests(),
			logos: new Map(), // id -> { type, bytes }
			nextId: 500,
			telegram: { bot: 'quilo_team_bot', linked: new Set(), pending: null },
			webhookTests: [],
			telegramTests: 0,
			delays: [] // { method, path, ms, status?, times? }
		};
	});
	// Waiting list, Today, calendar, team key and live keys.
	const desk = consoleDesk(state);

	const companyView = (c, origin) => ({
		id: numeric(c.id),
		name: c.name,
		color: typeof c.color === 'string' ? c.color.trim() || null : null,
		colorSecondary: c.colorSecondary ?? null,
		logo: c.logoId
			? {
					id: c.logoId,
					url: data.logos.has(c.logoId)
						? `${origin}/console-logos/${c.logoId}`
						: (c.logo?.url ?? null)
				}
			: null,
		webhook: c.webhook ?? null,
		notifyAdmins: c.notifyAdmins ?? null,
		contacts: c.contacts ?? [],
		modules: (c.modules ?? []).map(activationOf)
	});

	const blocksOf = (m) => {
		const manifest = data.manifests[m.id];
		if (!manifest) return [];
		return manifest.blocks
			.filter((b) => b.key)
			.flatMap((b) => {
				const saved = m.config?.blocks?.[b.key] ?? {};
				if (!(saved.enabled ?? b.default.enabled)) return [];
				const visibility = saved.visibility ?? b.default.visibility;
				return [
					{
						key: b.key,
						type: b.type,
						title: b.title,
						description: b.description,
						visibility,
						...(saved.values ?? {}),
						questions: saved.questions ?? []
					}
				];
			});
	};

	const takeDelay = (method, path) => {
		const at = data.delays.findIndex((d) => (!d.method || d.method === method) && d.path === path);
		if (at < 0) return null;
		const d = data.delays[at];
		d.times = (d.times ?? 1) - 1;
		if (d.times <= 0) data.delays.splice(at, 1);
		return d;
	};

	return async function handle(req, res, url, body) {
		const path = url.pathname;
		const input = parseJson(body) ?? {};
		const origin = `http://${req.headers.host}`;

		if (path.startsWith('/console-logos/') && req.method === 'GET') {
			const logo = data.logos.get(decodeURIComponent(path.slice('/console-logos/'.length)));
			if (!logo) return (send(res, 404), true);
			res.writeHead(200, { 'Content-Type': logo.type });
			res.end(logo.bytes);
			return true;
		}

		if (path.startsWith('/__console/'))
			return control(path.slice('/__console/'.length), req, res, input);

		const staffPath = path.startsWith('/app/admin/') && path !== '/app/admin/';
		const imagePath = /^\/app\/companies\/[^/]+\/image-settings$/.test(path);
		const modulesPath = path === '/app/modules' && req.method === 'GET';
		if (!staffPath && !imagePath && !modulesPath) return false;

		const person = bearerPerson(state, req);
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);

		const delay = takeDelay(req.method, path);
		if (delay) {
			await new Promise((r) => setTimeout(r, delay.ms ?? 0));
			if (delay.status) return (apiError(res, delay.status, `delayed ${delay.status}`), true);
		}

		if (modulesPath) {
			const acting = req.headers['x-quilo-as-client'];
			let ids = person.companies;
			if (acting) {
				if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
				ids = state.seed.companies.filter((c) => numeric(c.id) === acting).map((c) => c.id);
			}
			const companies = ids
				.map((id) => state.company(id))
				.filter(Boolean)
				.map((c) => ({
					id: c.id,
					// Block settings made in the console give the blocks; a record seeded
					// without them keeps its own blocks, or none. Blocks only the team sees
					// are not listed to clients (nor to staff viewing as one).
					modules: (c.modules ?? []).map(({ notes: _n, config, ...m }) => {
						const blocks = config
							? blocksOf({ ...m, config })
							: Array.isArray(m.blocks)
								? m.blocks
								: [];
						const staffView = person.isAdmin && !acting;
						return {
							...m,
							blocks: staffView ? blocks : blocks.filter((b) => b.visibility !== 'admin')
						};
					})
				}));
			return (send(res, 200, { companies }), true);
		}

		if (imagePath) {
			const id = decodeURIComponent(path.split('/')[3]);
			const company = state.seed.companies.find((c) => numeric(c.id) === id);
			if (!company) return (apiError(res, 404, 'company non trovata'), true);
			if (!person.isAdmin && !person.companies.includes(company.id))
				return (apiError(res, 403, 'non autorizzato'), true);
			company.imageSettings ??= { enabled: true, maxSide: 2000, quality: 82 };
			if (req.method === 'GET') return (send(res, 200, company.imageSettings), true);
			if (req.method === 'PUT') {
				const { enabled, maxSide, quality } = input;
				if (
					typeof enabled !== 'boolean' ||
					!Number.isInteger(maxSide) ||
					!Number.isInteger(quality)
				)
					return (apiError(res, 400, 'impostazioni non valide'), true);
				company.imageSettings = { enabled, maxSide, quality };
				return (send(res, 200, company.imageSettings), true);
			}
			return false;
		}

		if (!person.isAdmin) return (apiError(res, 403, 'solo per il team'), true);
		const parts = path.slice('/app/admin/'.length).split('/').map(decodeURIComponent);
		return (
			desk.staff(parts, req, res, input, url) || staff(parts, req, res, input, body, person, origin)
		);
	};

	function staff(parts, req, res, input, body, person, origin) {
		const m = req.method;
		const ok = () => (send(res, 204), true);
		const notFound = (what) => (apiError(res, 404, `${what} non trovato`), true);

		if (parts[0] === 'manifests' && m === 'GET')
			return (send(res, 200, { manifests: data.manifests }), true);

		if (parts[0] === 'telegram') {
			const tg = data.telegram;
			const status = () => ({
				bot: tg.bot,
				linked: tg.linked.has(person.email),
				admins: [...tg.linked].map((email) => ({
					customerId: `cust-${email}`,
					name: state.person(email)?.name ?? email
				}))
			});
			if (parts.length === 1 && m === 'GET') return (send(res, 200, status()), true);
			if (parts[1] === 'link' && m === 'POST') {
				const code = `L${data.nextId++}`;
				tg.pending = { code, email: person.email };
				const expiresAt = Math.floor(Date.now() / 1000) + 600;
				return (
					send(res, 200, { url: `https://t.me/${tg.bot}?start=${code}`, code, expiresAt }),
					true
				);
			}
			if (parts[1] === 'link' && m === 'DELETE') return (tg.linked.delete(person.email), ok());
			if (parts[1] === 'test' && m === 'POST') return ((data.telegramTests += 1), ok());
			return false;
		}

		if (parts[0] !== 'companies') return false;
		if (parts.length === 1 && m === 'GET')
			return (
				send(res, 200, { companies: state.seed.companies.map((c) => companyView(c, origin)) }),
				true
			);
		if (parts.length === 1 && m === 'POST') {
			const name = typeof input.name === 'string' ? input.name.trim() : '';
			if (!name) return (apiError(res, 400, 'serve un nome'), true);
			const id = String(data.nextId++);
			state.seed.companies.push({
				id: `gid://shopify/Company/${id}`,
				name,
				logo: null,
				color: null,
				colorSecondary: null,
				webhook: null,
				notifyAdmins: null,
				contacts: [],
				modules: []
			});
			return (send(res, 201, { id }), true);
		}

		const company = state.seed.companies.find((c) => numeric(c.id) === parts[1]);
		if (!company) return notFound('company');
		const rest = parts.slice(2);
		const key = `${m} ${rest[0] ?? ''}`;

		if (rest.length === 0 && m === 'PATCH') {
			for (const field of ['name', 'color', 'colorSecondary', 'webhook', 'notifyAdmins'])
				if (field in input) company[field] = input[field];
			return ok();
		}
		if (key === 'POST webhook-test') {
			if (typeof input.url !== 'string' || !/^https:\/\//.test(input.url))
				return (apiError(res, 400, 'indirizzo del webhook non valido'), true);
			data.webhookTests.push(input);
			return ok();
		}
		if (rest[0] === 'logo' && rest.length === 1) {
			if (m === 'PUT') {
				const logoId = `logo-${data.nextId++}`;
				data.logos.set(logoId, {
					type: req.headers['content-type'] ?? 'application/octet-stream',
					bytes: body
				});
				company.logoId = logoId;
				company.logoName = new URL(req.url, 'http://x').searchParams.get('filename');
				return ok();
			}
			if (m === 'DELETE') return ((company.logoId = null), (company.logo = null), ok());
		}
		if (rest[0] === 'contacts') {
			company.contacts ??= [];
			if (rest.length === 1 && m === 'POST') {
				const email = typeof input.email === 'string' ? input.email.trim().toLowerCase() : '';
				if (!/^[^@\s]+@[^@\s]+$/.test(email)) return (apiError(res, 400, 'email non valida'), true);
				if (company.contacts.some((c) => c.email === email))
					return (apiError(res, 409, 'contatto già presente'), true);
				const n = data.nextId++;
				company.contacts.push({
					id: `c-${n}`,
					customerId: String(9000 + n),
					email,
					name: '',
					role: 'owner',
					modules: [],
					weekly: false
				});
				if (!input.notify) return ok();
				return (
					send(res, 200, { onboarding: email.startsWith('bounce') ? 'failed' : 'sent' }),
					true
				);
			}
			if (rest.length === 2 && m === 'DELETE') {
				const before = company.contacts.length;
				company.contacts = company.contacts.filter((c) => c.id !== rest[1]);
				return company.contacts.length < before ? ok() : notFound('contatto');
			}
			const contact = company.contacts.find((c) => c.customerId === rest[1]);
			if (!contact) return notFound('contatto');
			if (rest[2] === 'role' && m === 'PUT') {
				contact.role = input.role === 'member' ? 'member' : 'owner';
				contact.modules =
					contact.role === 'member' && Array.isArray(input.modules) ? input.modules : [];
				return ok();
			}
			if (rest[2] === 'weekly' && m === 'PUT') return ((contact.weekly = input.on === true), ok());
		}
		if (rest[0] === 'modules') {
			company.modules ??= [];
			const fields = (target) => {
				for (const f of [
					'label',
					'description',
					'icon',
					'group',
					'status',
					'startsAt',
					'endsAt',
					'notes',
					'config'
				])
					if (f in input) target[f] = input[f];
				return target;
			};
			if (rest.length === 1 && m === 'POST') {
				if (typeof input.module !== 'string') return (apiError(res, 400, 'modulo mancante'), true);
				const instance = `${input.module.slice(0, 2)}-${data.nextId++}`;
				company.modules.push(fields({ id: input.module, instance }));
				return (send(res, 201, { instance }), true);
			}
			const activation = company.modules.find((a) => a.instance === rest[1]);
			if (!activation) return notFound('attivazione');
			if (rest.length === 2 && m === 'PUT') return (fields(activation), ok());
			if (rest.length === 2 && m === 'DELETE') {
				company.modules = company.modules.filter((a) => a !== activation);
				return ok();
			}
			if (rest[2] === 'logo' && rest.length === 3 && m === 'PUT') {
				const logoId = `logo-${data.nextId++}`;
				data.logos.set(logoId, {
					type: req.headers['content-type'] ?? 'application/octet-stream',
					bytes: body
				});
				activation.iconUrl = `${origin}/console-logos/${logoId}`;
				return ok();
			}
			if (rest[2] === 'logo' && rest.length === 3 && m === 'DELETE')
				return ((activation.iconUrl = null), ok());
			if (rest[3] === 'favicon' && m === 'POST') {
				if (typeof input.siteUrl !== 'string') return (apiError(res, 400, 'sito mancante'), true);
				activation.iconUrl = `${new URL(input.siteUrl).origin}/favicon.ico`;
				return ok();
			}
		}
		return false;
	}

	function control(what, req, res, input) {
		const key = `${req.method} ${what}`;
		switch (key) {
			case 'POST telegram-linked':
				// The staff member pressed Start in Telegram.
				data.telegram.linked.add(input.email ?? 'team@quilo.test');
				data.telegram.pending = null;
				return (send(res, 204), true);
			case 'POST telegram-bot':
				data.telegram.bot = input.bot ?? null;
				return (send(res, 204), true);
			case 'POST company': {
				// A change made elsewhere: { id, patch, activation?: { instance, patch } }.
				const company = state.seed.companies.find((c) => numeric(c.id) === String(input.id));
				if (!company) return (send(res, 404, 'no company'), true);
				Object.assign(company, input.patch ?? {});
				if (input.activation) {
					const a = company.modules.find((x) => x.instance === input.activation.instance);
					if (a) Object.assign(a, input.activation.patch ?? {});
				}
				return (send(res, 204), true);
			}
			case 'POST manifest':
				// { id, manifest }: a module's blocks as the console reads them.
				data.manifests[input.id] = input.manifest;
				return (send(res, 204), true);
			case 'POST delay':
				// { method?, path, ms, status?, times? }: the next matching answer waits (and may fail).
				data.delays.push(input);
				return (send(res, 204), true);
			case 'GET record':
				return (
					send(res, 200, {
						webhookTests: data.webhookTests,
						telegramTests: data.telegramTests,
						logos: [...data.logos.keys()]
					}),
					true
				);
			default:
				return (
					desk.deskControl(what, req, res, input) ??
					(send(res, 404, `no console control ${key}`), true)
				);
		}
	}
}
