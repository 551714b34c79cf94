// The product API's routes for the customer app: profile and avatar, notice
// preferences, people, tutorials (and the tutorial files the webview fetches
// itself), the to-do list, requests with attachments and unread counts, the
// brand file, the calls configuration and list, and the staff's company list.
// Tests seed `state.app` directly or through its defaults; every reset
// refills it.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';

const fixture = (name) =>
	readFileSync(fileURLToPath(new URL(`../fixtures/${name}`, import.meta.url)));
const numeric = (id) => String(id).slice(String(id).lastIndexOf('/') + 1);
const now = () => Math.floor(Date.now() / 1000);
const newId = (prefix) => `${prefix}-${randomBytes(6).toString('hex')}`;

export function defaultAppData() {
	const at = now();
	return {
		profiles: {
			'anna@rossi.test': {
				firstName: 'Anna',
				lastName: 'Rossi',
				phone: '',
				avatar: null
			}
		},
		locales: [],
		prefs: {},
		people: {
			42: [
				{ id: 'gid://shopify/Customer/7001', name: 'Anna Rossi', team: false, avatarUrl: null },
				{ id: 'staff-1', name: 'Marta Team', team: true, avatarUrl: null }
			]
		},
		tutorials: { seen: {}, marks: [], videos: { progetto: ['it'] } },
		todo: { 42: [] },
		threads: { 42: [] },
		files: {},
		calls: { config: null, list: [] },
		brand: '# Rossi Arredamenti\n\nColours: #a0522d.\n',
		companies: [
			{
				id: '42',
				name: 'Rossi Arredamenti',
				logo: null,
				color: '#a0522d',
				colorSecondary: null
			}
		],
		seededAt: at
	};
}

function profileOf(app, person) {
	const saved = app.profiles[person.email] ?? {
		firstName: person.name.split(' ')[0] ?? '',
		lastName: person.name.split(' ').slice(1).join(' '),
		phone: '',
		avatar: null
	};
	app.profiles[person.email] = saved;
	return saved;
}

const profileAnswer = (origin, person, p) => ({
	firstName: p.firstName,
	lastName: p.lastName,
	phone: p.phone,
	email: person.email,
	avatarUrl: p.avatar ? `${origin}/media/avatar/${p.avatar.id}` : null
});

function threadAnswer(t) {
	const last = t.messages.at(-1);
	return {
		id: t.id,
		subject: t.subject,
		status: t.status,
		unread: !!t.unread,
		lastMessageAt: last?.createdAt ?? t.createdAt,
		lastAuthor: last ? { name: last.author.name, role: last.role } : null,
		snippet: (last?.body ?? '').slice(0, 120),
		...(t.waitingSince ? { waitingSince: t.waitingSince } : {}),
		...(t.context ? { context: t.context } : {}),
		messageCount: t.messages.length
	};
}

const messageAnswer = (m, person) => ({ ...m, mine: m.author.email === person.email });

export function appRoutes(state) {
	state.onReset(() => {
		state.app = defaultAppData();
	});

	return async function handle(req, res, url, body) {
		const origin = `http://${req.headers.host}`;
		const app = state.app;

		// Files the webview fetches itself, without a session.
		const media = /^\/media\/avatar\/([\w-]+)$/.exec(url.pathname);
		if (media && req.method === 'GET') {
			const owner = Object.values(app.profiles).find((p) => p.avatar?.id === media[1]);
			if (!owner) return (send(res, 404, 'no avatar'), true);
			res.writeHead(200, { 'Content-Type': owner.avatar.type });
			res.end(owner.avatar.bytes);
			return true;
		}
		const tutorial = /^\/tutorials\/([\w-]+)\/(\w+)\/([\w.-]+)$/.exec(url.pathname);
		if (tutorial && req.method === 'GET') {
			const [, module, lang, file] = tutorial;
			if (!(app.tutorials.videos[module] ?? []).includes(lang))
				return (send(res, 404, 'no video'), true);
			const files = {
				'latest.json': [
					'application/json',
					JSON.stringify({
						title: lang === 'it' ? 'Come funziona il progetto' : 'How the project works',
						duration: 2,
						mp4: 'intro.webm',
						poster: 'poster.svg',
						chapters: 'chapters.vtt',
						vtt: 'subtitles.vtt'
					})
				],
				'intro.webm': ['video/webm', fixture('tutorial.webm')],
				'poster.svg': ['image/svg+xml', fixture('poster.svg')],
				'chapters.vtt': [
					'text/vtt',
					'WEBVTT\n\n00:00.000 --> 00:01.000\nInizio\n\n00:01.000 --> 00:02.000\nFine\n'
				],
				'subtitles.vtt': ['text/vtt', 'WEBVTT\n\n00:00.000 --> 00:02.000\nCiao\n']
			};
			const entry = files[file];
			if (!entry) return (send(res, 404, 'no file'), true);
			res.writeHead(200, { 'Content-Type': entry[0], 'Access-Control-Allow-Origin': '*' });
			res.end(entry[1]);
			return true;
		}

		if (!url.pathname.startsWith('/app/')) return false;
		const path = url.pathname.slice('/app'.length);
		const person = bearerPerson(state, req);
		const mine = [
			'/profile',
			'/profile/avatar',
			'/notices/prefs',
			'/tutorials',
			'/messages-unread',
			'/calls/config',
			'/calls'
		];
		const family =
			mine.includes(path) ||
			/^\/(people|todo|messages)\/[^/]+/.test(path) ||
			/^\/tutorials\/[^/]+$/.test(path) ||
			/^\/brand\/[^/]+\/[^/]+\/brand\.md$/.test(path);
		if (!family) return false;
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);

		const acting = req.headers['x-quilo-as-client'];
		const companies = acting && person.isAdmin ? [String(acting)] : person.companies.map(numeric);
		const allowed = (co) => companies.includes(co) || (person.isAdmin && !acting);
		const input = () => parseJson(body) ?? {};

		if (path === '/profile' || path === '/profile/avatar') {
			const p = profileOf(app, person);
			if (path === '/profile' && req.method === 'GET')
				return (send(res, 200, profileAnswer(origin, person, p)), true);
			if (path === '/profile' && req.method === 'PATCH') {
				const fields = input();
				for (const key of ['firstName', 'lastName', 'phone'])
					if (typeof fields[key] === 'string') p[key] = fields[key];
				if (typeof fields.locale === 'string') app.locales.push(fields.locale);
				return (send(res, 200, profileAnswer(origin, person, p)), true);
			}
			if (path === '/profile/avatar' && req.method === 'PUT') {
				const type = req.headers['content-type'] ?? '';
				if (!type.startsWith('image/') || body.length === 0)
					return (apiError(res, 400, 'serve un’immagine'), true);
				p.avatar = { id: newId('av'), type, bytes: body };
				return (send(res, 200, profileAnswer(origin, person, p)), true);
			}
			if (path === '/profile/avatar' && req.method === 'DELETE') {
				p.avatar = null;
				return (send(res, 200, profileAnswer(origin, person, p)), true);
			}
		}

		if (path === '/notices/prefs') {
			if (req.method === 'PUT') app.prefs[person.email] = input().emails === true;
			return (send(res, 200, { emails: app.prefs[person.email] ?? true }), true);
		}

		let m = /^\/people\/([^/]+)$/.exec(path);
		if (m && req.method === 'GET') {
			if (!allowed(m[1])) return (apiError(res, 403, 'non autorizzato'), true);
			return (send(res, 200, { people: app.people[m[1]] ?? [] }), true);
		}

		if (path === '/tutorials' && req.method === 'GET')
			return (
				send(res, 200, {
					base: `${origin}/tutorials`,
					seen: app.tutorials.seen[person.email] ?? {}
				}),
				true
			);
		m = /^\/tutorials\/([^/]+)$/.exec(path);
		if (m && req.method === 'PUT') {
			const stateText = input().state;
			if (typeof stateText !== 'string') return (apiError(res, 400, 'state needed'), true);
			app.tutorials.seen[person.email] = {
				...(app.tutorials.seen[person.email] ?? {}),
				[m[1]]: stateText
			};
			app.tutorials.marks.push({ module: m[1], state: stateText });
			return (send(res, 204), true);
		}

		m = /^\/todo\/([^/]+)$/.exec(path);
		if (m && req.method === 'GET') {
			if (!allowed(m[1])) return (apiError(res, 403, 'non autorizzato'), true);
			return (send(res, 200, { items: app.todo[m[1]] ?? [] }), true);
		}

		m = /^\/brand\/([^/]+)\/([^/]+)\/brand\.md$/.exec(path);
		if (m && req.method === 'GET') {
			if (!allowed(m[1])) return (apiError(res, 403, 'non autorizzato'), true);
			res.writeHead(200, { 'Content-Type': 'text/markdown; charset=utf-8' });
			res.end(app.brand);
			return true;
		}

		if (path === '/calls/config' && req.method === 'GET') {
			if (!app.calls.config) return (apiError(res, 404, 'calls not configured'), true);
			return (send(res, 200, app.calls.config), true);
		}
		if (path === '/calls' && req.method === 'GET')
			return (send(res, 200, { calls: app.calls.list }), true);

		// "/admin/companies" is the console's (routes/console.mjs), over the shared company records.
		if (path === '/messages-unread' && req.method === 'GET') {
			const byCompany = {};
			const waiting = {};
			for (const co of person.isAdmin && !acting ? Object.keys(app.threads) : companies) {
				const list = app.threads[co] ?? [];
				byCompany[co] = list.filter((t) => t.unread).length;
				const since = list
					.filter((t) => t.status === 'open' && t.waitingSince)
					.map((t) => t.waitingSince);
				if (since.length) waiting[co] = Math.min(...since);
			}
			return (send(res, 200, { byCompany, waiting }), true);
		}

		return messages(state, req, res, url, path, person, allowed, input, body);
	};
}

function messages(state, req, res, url, path, person, allowed, input, body) {
	const app = state.app;
	const m = /^\/messages\/([^/]+)(?:\/([^/]+))?(?:\/files\/([^/]+))?$/.exec(path);
	if (!m) return false;
	const [, co, threadId, fileId] = m;
	if (!allowed(co)) return (apiError(res, 403, 'non autorizzato'), true);
	const list = (app.threads[co] ??= []);
	const role = person.isAdmin ? 'admin' : 'client';
	const author = {
		id: `person-${person.email}`,
		name: person.name || person.email,
		email: person.email
	};
	const attachmentsOf = (ids) =>
		(Array.isArray(ids) ? ids : [])
			.map((id) => app.files[id])
			.filter(Boolean)
			.map((f) => ({ id: f.id, name: f.name, type: f.type }));
	const newMessage = (text, ids) => ({
		id: newId('m'),
		createdAt: now(),
		body: text,
		attachments: attachmentsOf(ids),
		author,
		role
	});

	if (threadId === 'files' && !fileId && req.method === 'PUT') {
		const id = newId('f');
		app.files[id] = {
			id,
			name: url.searchParams.get('name') ?? 'file',
			type: req.headers['content-type'] ?? 'application/octet-stream',
			bytes: body
		};
		return (send(res, 200, { id }), true);
	}
	if (!threadId) {
		if (req.method === 'GET') {
			const status = url.searchParams.get('status') ?? 'all';
			const shown = list.filter((t) => status === 'all' || t.status === status);
			return (send(res, 200, { threads: shown.map(threadAnswer) }), true);
		}
		if (req.method === 'POST') {
			const fields = input();
			if (typeof fields.subject !== 'string' || !fields.subject.trim())
				return (apiError(res, 400, "manca l'oggetto"), true);
			const thread = {
				id: newId('t'),
				subject: fields.subject,
				status: 'open',
				createdAt: now(),
				context: fields.context ?? undefined,
				waitingSince: role === 'client' ? now() : undefined,
				messages: [newMessage(String(fields.body ?? ''), fields.attachments)]
			};
			list.unshift(thread);
			return (
				send(res, 200, {
					thread: threadAnswer(thread),
					messages: thread.messages.map((x) => messageAnswer(x, person))
				}),
				true
			);
		}
	}
	const thread = list.find((t) => t.id === threadId);
	if (!thread) return (apiError(res, 404, 'richiesta non trovata'), true);
	if (fileId && req.method === 'GET') {
		const file = app.files[fileId];
		if (!file) return (apiError(res, 404, 'file non trovato'), true);
		res.writeHead(200, { 'Content-Type': file.type });
		res.end(file.bytes);
		return true;
	}
	if (req.method === 'GET') {
		if (role === 'client') thread.unread = false;
		return (
			send(res, 200, {
				thread: threadAnswer(thread),
				messages: thread.messages.map((x) => messageAnswer(x, person))
			}),
			true
		);
	}
	if (req.method === 'POST') {
		const fields = input();
		const message = newMessage(String(fields.body ?? ''), fields.attachments);
		thread.messages.push(message);
		thread.status = 'open';
		if (role === 'client') thread.waitingSince ??= message.createdAt;
		else thread.waitingSince = undefined;
		return (
			send(res, 200, { thread: threadAnswer(thread), message: messageAnswer(message, person) }),
			true
		);
	}
	if (req.method === 'PATCH') {
		const fields = input();
		if (fields.status === 'open' || fields.status === 'closed') thread.status = fields.status;
		return (send(res, 200, { thread: threadAnswer(thread) }), true);
	}
	if (req.method === 'DELETE') {
		if (role !== 'admin' || thread.status !== 'closed')
			return (apiError(res, 403, 'si eliminano solo le richieste chiuse'), true);
		list.splice(list.indexOf(thread), 1);
		return (send(res, 204), true);
	}
	return false;
}
