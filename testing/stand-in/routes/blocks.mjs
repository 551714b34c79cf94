// The product API's routes for the blocks screens: block data and items,
// files with their versions, attachments, comments and automations (image
// settings are the console's). Blocks are configured on the seed's module entries (their
// `blocks`); items, files and figures live in `state.blocks` and are filled
// again at every reset. Tests seed through `seedModule` and the helpers below
// on `world.standIn.state`.
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';

const numeric = (id) => String(id).slice(String(id).lastIndexOf('/') + 1);

export function blocksData() {
	return {
		items: new Map(), // "co/inst/key" -> item[]
		files: new Map(), // "co/inst/key/id" -> Map(version -> { bytes, type, name })
		attachments: new Map(), // "co/inst/key/id/name" -> { bytes, type }
		automations: new Map(), // "co/inst/key" -> answer
		uploads: [], // { path, name, type, size, original, teamOnly }
		// Notices by e-mail: who gets them and who does not (seed both).
		notify: { sentTo: ['anna@rossi.test'], failed: [] },
		notices: [], // { path, body }
		// The staff's team keys: { id, publicKey, wrapped } (the newest is the current one).
		teamKeys: [],
		// Test sites under /sites/{name}: { headers, refuseHead }.
		sites: new Map(),
		fontRequests: [], // queries of the web-font stylesheet route
		clock: null, // seconds; null follows the real clock
		nextId: 1
	};
}

/** The server's clock in seconds (settable: `state.blocks.clock`). */
export const nowSeconds = (state) => state.blocks.clock ?? Math.floor(Date.now() / 1000);

/** A customer id for a person: the stand-in uses the e-mail address. */
export const customerId = (person) => person.customerId ?? person.email;

/**
 * Adds a module instance with blocks to a company of the seed and its items.
 * `blocks`: Block records (key, type, title, visibility, settings);
 * `items`: { blockKey: [partial items] } (ids, times and authors get defaults).
 */
export function seedModule(
	state,
	{ company = '42', module = 'progetto', instance, label = '', blocks, items = {} }
) {
	const c = state.company(company);
	if (!c) throw new Error(`no company ${company}`);
	c.modules = c.modules.filter((m) => m.instance !== instance);
	c.modules.push({ id: module, instance, status: 'active', label, blocks });
	for (const [key, list] of Object.entries(items)) {
		for (const item of list) addItem(state, `${numeric(c.id)}/${instance}/${key}`, item);
	}
}

export function addItem(state, path, partial) {
	const now = nowSeconds(state);
	const item = {
		id: partial.id ?? `it-${state.blocks.nextId++}`,
		data: partial.data ?? {},
		position: partial.position ?? now,
		authorRole: partial.authorRole ?? 'admin',
		authorCustomerId: partial.authorCustomerId ?? null,
		createdAt: partial.createdAt ?? now,
		updatedAt: partial.updatedAt ?? partial.createdAt ?? now
	};
	const list = state.blocks.items.get(path) ?? [];
	list.push(item);
	state.blocks.items.set(path, list);
	return item;
}

/** Stores the bytes of a file item (version 1 unless given). */
export function putFile(
	state,
	path,
	id,
	{ bytes, type = 'application/octet-stream', name, version = 1 }
) {
	const key = `${path}/${id}`;
	const versions = state.blocks.files.get(key) ?? new Map();
	versions.set(version, { bytes: Buffer.from(bytes), type, name });
	state.blocks.files.set(key, versions);
}

function findModule(state, co, inst) {
	const company = state.seed.companies.find((c) => numeric(c.id) === co);
	const module = company?.modules.find((m) => m.instance === inst);
	return company && module ? { company, module } : null;
}

/** Role and rights of the request's person on a block, or an error to answer. */
function access(state, req, co, inst, key) {
	const person = bearerPerson(state, req);
	if (!person) return { status: 401, message: 'sessione non valida' };
	const found = findModule(state, co, inst);
	if (!found) return { status: 404, message: 'modulo non trovato' };
	const acting = req.headers['x-quilo-as-client'];
	if (acting && !person.isAdmin) return { status: 403, message: 'non autorizzato' };
	const role = person.isAdmin && !acting ? 'admin' : 'client';
	if (!person.isAdmin && !person.companies.includes(found.company.id))
		return { status: 403, message: 'non autorizzato' };
	const block = (found.module.blocks ?? []).find((b) => b.key === key);
	if (!block || (role === 'client' && block.visibility === 'admin'))
		return { status: 404, message: 'blocco non trovato' };
	// A staff member writes every block except forms the client fills in.
	const canWrite =
		role === 'admin'
			? block.type !== 'form' || block.visibility === 'client_write'
			: block.visibility === 'client_write';
	const canMoveAll = role === 'admin' || block.clientMovesAll === true;
	return { person, role, block, canWrite, canMoveAll, me: customerId(person) };
}

const visibleItems = (items, who) =>
	who.role === 'admin' ? items : items.filter((i) => i.data?.teamOnly !== true);

function mayChange(item, who) {
	if (who.role === 'admin') return true;
	return item.authorRole === 'client' && item.authorCustomerId === who.me;
}

const iso = (seconds) => new Date(seconds * 1000).toISOString();
const authorOf = (who) => ({ id: who.me, name: who.person.name, email: who.person.email });

/** A question as created: the staff's with "send", the client's with an author. */
function newQuestion(data, who) {
	if (who.role === 'admin') {
		const { send, ...rest } = data;
		return {
			question: rest.question ?? '',
			context: rest.context ?? '',
			choices: Array.isArray(rest.choices) ? rest.choices : [],
			blocking: rest.blocking === true,
			files: [],
			source: 'team',
			status: send === false ? 'draft' : 'open',
			answer: null,
			earlier: [],
			replies: [],
			notifiedAt: null
		};
	}
	return {
		question: data.question ?? '',
		context: data.context ?? '',
		files: [],
		source: 'client',
		status: 'open',
		answer: null,
		earlier: [],
		replies: [],
		author: authorOf(who)
	};
}

/** Applies a question action as the server does; an error text when it does not apply. */
function questionAction(item, input, who, now) {
	const d = item.data;
	const by = who.role === 'admin' ? 'quilo' : 'client';
	const status = d.status ?? 'open';
	const note = () => {
		if (typeof input.text === 'string' && input.text.trim())
			d.replies = [
				...(d.replies ?? []),
				{ at: iso(now), by, text: input.text.trim(), author: authorOf(who) }
			];
	};
	switch (input.action) {
		case 'answer':
			if (who.role === 'client') {
				if (d.source === 'client') return 'non puoi rispondere alla tua domanda';
				if (status !== 'open' && status !== 'answered') return 'la domanda non è aperta';
				if (d.answer) d.earlier = [...(d.earlier ?? []), d.answer];
				d.answer = {
					text: input.text ?? '',
					choice: input.choice ?? null,
					at: iso(now),
					by: 'client',
					files: Array.isArray(input.files) ? input.files : [],
					author: authorOf(who)
				};
				d.status = 'answered';
				return null;
			}
			if (d.source !== 'client') return 'rispondi solo alle domande del cliente';
			if (!input.text?.trim()) return 'risposta vuota';
			if (d.answer) d.earlier = [...(d.earlier ?? []), d.answer];
			d.answer = {
				text: input.text.trim(),
				choice: null,
				at: iso(now),
				by: 'quilo',
				files: [],
				author: authorOf(who)
			};
			d.status = 'closed';
			return null;
		case 'send':
			if (who.role !== 'admin') return 'non autorizzato';
			note();
			d.status = 'open';
			return null;
		case 'close':
		case 'reopen':
		case 'withdraw':
			if (who.role !== 'admin') {
				if (d.source !== 'client' || item.authorCustomerId !== who.me) return 'non autorizzato';
				if (input.action === 'close') return 'non autorizzato';
				if (input.action === 'reopen' && !input.text?.trim()) return 'scrivi cosa manca';
			}
			note();
			d.status = { close: 'closed', reopen: 'open', withdraw: 'withdrawn' }[input.action];
			return null;
		case 'edit':
			if (who.role !== 'admin' && item.authorCustomerId !== who.me) return 'non autorizzato';
			if (Array.isArray(input.files)) d.files = input.files;
			return null;
		default:
			return 'azione sconosciuta';
	}
}

/** Applies a report action; an error text when it does not apply. */
function reportAction(item, input, now, state) {
	const d = item.data;
	switch (input.action) {
		case 'publish':
			d.status = 'published';
			d.publishedAt = iso(now);
			return null;
		case 'unpublish':
			d.status = 'draft';
			return null;
		case 'edit':
			d.summary = typeof input.summary === 'string' ? input.summary : '';
			return null;
		case 'add_entry': {
			const e = input.entry ?? {};
			if (!e.title || !e.date) return 'intervento incompleto';
			d.entries = [
				...(d.entries ?? []),
				{
					id: `e-${state.blocks.nextId++}`,
					date: e.date,
					kind: e.kind,
					title: e.title,
					detail: e.detail ?? ''
				}
			];
			return null;
		}
		case 'remove_entry':
			d.entries = (d.entries ?? []).filter((e) => e.id !== input.id);
			return null;
		default:
			return 'azione sconosciuta';
	}
}

/** The members of `expected` that no longer match the stored card. */
const stale = (data, expected) =>
	Object.entries(expected).filter(
		([k, v]) => JSON.stringify(data[k] ?? null) !== JSON.stringify(v ?? null)
	);

/** Staff team keys, the client's public team key, test sites and web-font stylesheets. */
function otherRoutes(state, req, res, url, body) {
	const path = url.pathname;
	if (path.startsWith('/sites/')) {
		const site = state.blocks.sites.get(decodeURIComponent(path.slice(7))) ?? { headers: {} };
		if (req.method === 'HEAD' && site.refuseHead) return (send(res, 405), true);
		res.writeHead(site.status ?? 200, {
			'Content-Type': 'text/html; charset=utf-8',
			...site.headers
		});
		res.end(
			req.method === 'HEAD'
				? undefined
				: `<!doctype html><title>site</title><h1>${site.title ?? 'Sito di prova'}</h1>`
		);
		return true;
	}
	if (path === '/css2' && req.method === 'GET') {
		state.blocks.fontRequests.push(url.search);
		res.writeHead(200, { 'Content-Type': 'text/css; charset=utf-8' });
		res.end('/* web fonts */\n');
		return true;
	}
	if (path === '/app/team-key' && req.method === 'GET') {
		if (!bearerPerson(state, req)) return (apiError(res, 401, 'sessione non valida'), true);
		const key = state.blocks.teamKeys.at(-1);
		if (!key)
			return (
				apiError(res, 404, 'Il team Quilo non ha ancora attivato le credenziali cifrate'),
				true
			);
		return (send(res, 200, { id: key.id, publicKey: key.publicKey }), true);
	}
	if (path === '/app/admin/team-key') {
		const person = bearerPerson(state, req);
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);
		if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
		if (req.method === 'GET') {
			if (state.blocks.teamKeys.length === 0) return (apiError(res, 404, 'nessuna chiave'), true);
			return (send(res, 200, { keys: state.blocks.teamKeys }), true);
		}
		if (req.method === 'POST') {
			const input = parseJson(body);
			if (!input?.publicKey || !input?.wrapped)
				return (apiError(res, 400, 'chiave mancante'), true);
			const id = `tk-${state.blocks.nextId++}`;
			state.blocks.teamKeys.push({ id, publicKey: input.publicKey, wrapped: input.wrapped });
			return (send(res, 200, { id }), true);
		}
	}
	return false;
}

export function blocksRoutes(state) {
	state.onReset(() => {
		state.blocks = blocksData();
	});

	return async function handle(req, res, url, body) {
		if (otherRoutes(state, req, res, url, body)) return true;
		const parts = url.pathname.split('/').slice(1).map(decodeURIComponent);
		if (parts[0] !== 'app') return false;
		const [, area, co, inst, key, ...rest] = parts;

		if (area !== 'blocks' && area !== 'automations') return false;
		if (!co || !inst || !key) return false;
		const who = access(state, req, co, inst, key);
		if (who.status) return (apiError(res, who.status, who.message), true);
		const path = `${co}/${inst}/${key}`;
		const items = state.blocks.items.get(path) ?? [];
		state.blocks.items.set(path, items);
		const now = nowSeconds(state);

		if (area === 'automations') {
			if (req.method !== 'GET' || rest.length) return false;
			const answer = state.blocks.automations.get(path) ?? {
				linked: false,
				available: false,
				automations: []
			};
			return (send(res, 200, answer), true);
		}

		// GET /blocks/{c}/{i}/{k}
		if (rest.length === 0 && req.method === 'GET') {
			send(res, 200, {
				block: who.block,
				items: visibleItems(items, who),
				role: who.role,
				me: who.me,
				canWrite: who.canWrite,
				canMoveAll: who.canMoveAll
			});
			return true;
		}

		if (rest.length === 1 && rest[0] === 'notify' && req.method === 'POST') {
			if (!who.canWrite || who.role !== 'admin')
				return (apiError(res, 403, 'non autorizzato'), true);
			const input = parseJson(body) ?? {};
			state.blocks.notices.push({ path, body: input });
			const { sentTo, failed } = state.blocks.notify;
			if (who.block.type === 'questions')
				for (const item of items)
					if ((item.data.status ?? 'open') === 'open' && item.data.source !== 'client')
						item.data.notifiedAt = iso(now);
			if (who.block.type === 'report') {
				const report = items.find((i) => i.data.period === input.period);
				if (report) report.data.notifiedAt = iso(now);
			}
			return (send(res, 200, failed.length ? { sentTo, failed } : { sentTo }), true);
		}

		// PUT /blocks/{c}/{i}/{k}/files?name=…&folder=…&team_only=1&original=1
		if (rest.length === 1 && rest[0] === 'files' && req.method === 'PUT') {
			if (!who.canWrite) return (apiError(res, 403, 'non puoi scrivere in questo blocco'), true);
			const name = url.searchParams.get('name');
			if (!name) return (apiError(res, 400, 'nome del file mancante'), true);
			const type = req.headers['content-type'] || 'application/octet-stream';
			const teamOnly = who.role === 'admin' && url.searchParams.get('team_only') === '1';
			const data = {
				name,
				size: body.length,
				type,
				folder: url.searchParams.get('folder') || null,
				version: 1
			};
			if (teamOnly) data.teamOnly = true;
			const item = addItem(state, path, {
				data,
				authorRole: who.role,
				authorCustomerId: who.role === 'admin' ? null : who.me
			});
			putFile(state, path, item.id, { bytes: body, type, name });
			state.blocks.uploads.push({
				path,
				name,
				type,
				size: body.length,
				teamOnly,
				original: url.searchParams.get('original') === '1'
			});
			return (send(res, 200, { item }), true);
		}

		if (rest[0] !== 'items') return false;

		// POST /blocks/{c}/{i}/{k}/items
		if (rest.length === 1 && req.method === 'POST') {
			if (!who.canWrite) return (apiError(res, 403, 'non puoi scrivere in questo blocco'), true);
			const input = parseJson(body);
			if (!input || typeof input.data !== 'object' || input.data === null)
				return (apiError(res, 400, 'dati mancanti'), true);
			const data = who.block.type === 'questions' ? newQuestion(input.data, who) : input.data;
			if (who.block.type === 'report' && items.some((i) => i.data.period === input.data.period))
				return (apiError(res, 409, 'il report di questo mese esiste già'), true);
			const item = addItem(state, path, {
				data,
				position: typeof input.position === 'number' ? input.position : undefined,
				authorRole: who.role,
				authorCustomerId: who.role === 'admin' ? null : who.me
			});
			return (send(res, 200, { item }), true);
		}

		const id = rest[1];
		const item = items.find((i) => i.id === id);
		if (!item || (who.role === 'client' && item.data?.teamOnly === true))
			return (apiError(res, 404, 'elemento non trovato'), true);
		const filesKey = `${path}/${id}`;

		if (rest.length === 2 && req.method === 'PATCH') {
			const input = parseJson(body);
			if (!input) return (apiError(res, 400, 'dati non validi'), true);
			const action = typeof input.data?.action === 'string' ? input.data.action : null;
			if (action && (who.block.type === 'questions' || who.block.type === 'report')) {
				if (who.block.type === 'report' && who.role !== 'admin')
					return (apiError(res, 403, 'non autorizzato'), true);
				const refused =
					who.block.type === 'questions'
						? questionAction(item, input.data, who, now)
						: reportAction(item, input.data, now, state);
				if (refused) return (apiError(res, 400, refused), true);
				item.updatedAt = Math.max(now, item.updatedAt + 1);
				return (send(res, 200, { item }), true);
			}
			const moves =
				input.data === undefined || Object.keys(input.data).every((k) => k === 'column');
			if (!mayChange(item, who) && !(moves && who.canMoveAll && who.canWrite))
				return (apiError(res, 403, 'non puoi modificare questo elemento'), true);
			if (input.expectedUpdatedAt !== undefined && input.expectedUpdatedAt !== item.updatedAt)
				return (apiError(res, 409, 'modificato nel frattempo'), true);
			if (
				input.expected &&
				typeof input.expected === 'object' &&
				stale(item.data, input.expected).length
			)
				return (apiError(res, 409, 'la scheda è cambiata nel frattempo'), true);
			if (input.data && typeof input.data === 'object') item.data = { ...item.data, ...input.data };
			if (typeof input.position === 'number') item.position = input.position;
			item.updatedAt = Math.max(now, item.updatedAt + 1);
			return (send(res, 200, { item }), true);
		}

		if (rest.length === 2 && req.method === 'DELETE') {
			if (!mayChange(item, who))
				return (apiError(res, 403, 'non puoi cancellare questo elemento'), true);
			items.splice(items.indexOf(item), 1);
			state.blocks.files.delete(filesKey);
			return (send(res, 204), true);
		}

		if (rest.length === 3 && rest[2] === 'comments' && req.method === 'POST') {
			const input = parseJson(body);
			if (!input || typeof input.text !== 'string' || !input.text.trim())
				return (apiError(res, 400, 'commento vuoto'), true);
			const comment = {
				text: input.text,
				at: iso(now),
				by: who.role === 'admin' ? 'quilo' : 'client',
				author: { id: who.me, name: who.person.name }
			};
			item.data.comments = [...(item.data.comments ?? []), comment];
			item.updatedAt = Math.max(now, item.updatedAt + 1);
			return (send(res, 200, { comment, item }), true);
		}

		// PUT|GET /blocks/{c}/{i}/{k}/items/{id}/attachments/{name}
		if (rest.length === 4 && rest[2] === 'attachments') {
			const at = `${filesKey}/${rest[3]}`;
			if (req.method === 'PUT') {
				state.blocks.attachments.set(at, {
					bytes: body,
					type: req.headers['content-type'] || 'image/png'
				});
				return (send(res, 204), true);
			}
			if (req.method === 'GET') {
				const found = state.blocks.attachments.get(at);
				if (!found) return (apiError(res, 404, 'allegato non trovato'), true);
				res.writeHead(200, { 'Content-Type': found.type });
				res.end(found.bytes);
				return true;
			}
		}

		if (rest.length === 3 && rest[2] === 'answer-files' && req.method === 'PUT') {
			const name = url.searchParams.get('name');
			if (!name) return (apiError(res, 400, 'nome del file mancante'), true);
			// Answer files live in the module's "files" block.
			const filesPath = `${co}/${inst}/files`;
			const type = req.headers['content-type'] || 'application/octet-stream';
			const file = addItem(state, filesPath, {
				data: { name, size: body.length, type, folder: null, version: 1 },
				authorRole: who.role,
				authorCustomerId: who.role === 'admin' ? null : who.me
			});
			putFile(state, filesPath, file.id, { bytes: body, type, name });
			state.blocks.uploads.push({ path: filesPath, name, type, size: body.length, answerOf: id });
			return (send(res, 200, { id: file.id, name, block: 'files' }), true);
		}

		if (rest.length === 3 && rest[2] === 'file') {
			const versions = state.blocks.files.get(filesKey);
			if (req.method === 'GET') {
				const v = url.searchParams.get('v');
				const version = v === null ? (item.data.version ?? 1) : Number(v);
				const stored = versions?.get(version);
				if (!stored) return (apiError(res, 404, 'versione non trovata'), true);
				res.writeHead(200, { 'Content-Type': stored.type });
				res.end(stored.bytes);
				return true;
			}
			if (req.method === 'PUT') {
				if (!who.canWrite) return (apiError(res, 403, 'non puoi scrivere in questo blocco'), true);
				const name = url.searchParams.get('name');
				if (!name) return (apiError(res, 400, 'nome del file mancante'), true);
				const type = req.headers['content-type'] || 'application/octet-stream';
				const current = item.data.version ?? 1;
				const keep = url.searchParams.get('keep_version') === '1';
				const next = keep ? current + 1 : current;
				if (keep) {
					const earlier = {
						v: current,
						name: item.data.name,
						size: item.data.size,
						at: item.data.updatedAt ?? item.createdAt,
						by: { name: who.person.name }
					};
					item.data.versions = [...(item.data.versions ?? []), earlier];
				}
				putFile(state, path, id, { bytes: body, type, name, version: next });
				item.data = { ...item.data, name, size: body.length, type, version: next, updatedAt: now };
				item.updatedAt = Math.max(now, item.updatedAt + 1);
				state.blocks.uploads.push({
					path,
					name,
					type,
					size: body.length,
					replaced: id,
					keep,
					original: url.searchParams.get('original') === '1'
				});
				return (send(res, 200, { item }), true);
			}
		}

		return false;
	};
}
