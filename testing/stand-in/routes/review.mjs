// The product API's routes for the review screens: the site-review module
// (an info block with the site's links and type, and the "feedback" block of
// review reports) and the server's side of a report: a create fills the
// report's defaults and author, an update with an action applies it (status,
// resolution, a reply with its author), a picture put as an attachment is
// listed on the report and, for "r<reply>-<n>", on its reply. Everything else
// of the items (reads, attachment bytes) is the blocks routes'.
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';
import { addItem, customerId, nowSeconds, seedModule } from './blocks.mjs';

export const REVIEW_COMPANY = '42';
export const REVIEW_INSTANCE = '7001';
export const REVIEW_SITE = 'https://www.rossi-arredamenti.test/';

const ACTIONS = ['reply', 'resolve', 'reject', 'reopen', 'close', 'verify'];
const TEAM_ACTIONS = ['resolve', 'reject'];
const CLIENT_ACTIONS = ['close', 'reopen', 'verify'];

/** The site-review module of the seed; `links` and `platform` fill its info block. */
export function seedReviewModule(
	state,
	{ links = [{ url: REVIEW_SITE, label: 'Sito' }], platform = 'astro', items = {} } = {}
) {
	seedModule(state, {
		company: REVIEW_COMPANY,
		module: 'site_feedback',
		instance: REVIEW_INSTANCE,
		label: 'Revisione del sito',
		blocks: [
			{
				key: 'info',
				type: 'info',
				title: { it: 'Il tuo sito', en: 'Your site' },
				visibility: 'client_read',
				fields: [
					{ key: 'site', type: 'links', label: { it: 'Sito' }, value: links },
					{ key: 'platform', type: 'select', label: { it: 'Tipo di sito' }, value: platform }
				]
			},
			{
				key: 'feedback',
				type: 'feedback',
				title: { it: 'Segnalazioni', en: 'Reports' },
				visibility: 'client_write'
			}
		],
		items
	});
}

/**
 * Gives the site-review module, through the stand-in at `api`, a manifest of
 * the info and reports blocks: the team console draws an activation's blocks
 * from its module's manifest.
 */
export async function useReviewManifest(api) {
	const block = (key, type, visibility) => ({
		key,
		type,
		title: { it: key, en: key },
		default: { enabled: true, visibility }
	});
	const answer = await fetch(`${api}/__console/manifest`, {
		method: 'POST',
		body: JSON.stringify({
			id: 'site_feedback',
			manifest: {
				blocks: [
					block('info', 'info', 'client_read'),
					block('feedback', 'feedback', 'client_write')
				]
			}
		})
	});
	if (answer.status !== 204) throw new Error(`the review manifest was refused (${answer.status})`);
}

/** Adds a report to the feedback block (defaults of a new customer report). */
export const addReport = (state, partial = {}) =>
	addItem(state, `${REVIEW_COMPANY}/${REVIEW_INSTANCE}/feedback`, {
		authorRole: 'client',
		authorCustomerId: 'anna@rossi.test',
		...partial,
		data: { status: 'open', replies: [], attachments: [], ...partial.data }
	});

function reviewAccess(state, req, co, inst, key) {
	const person = bearerPerson(state, req);
	if (!person) return { status: 401, message: 'sessione non valida' };
	const company = state.seed.companies.find((c) => String(c.id).endsWith(`/${co}`) || c.id === co);
	const module = company?.modules.find((m) => m.instance === inst);
	const block = module?.blocks?.find((b) => b.key === key);
	if (!block || block.type !== 'feedback') return null;
	const acting = req.headers['x-quilo-as-client'];
	const role = person.isAdmin && !acting ? 'admin' : 'client';
	if (!person.isAdmin && !person.companies.includes(company.id))
		return { status: 403, message: 'non autorizzato' };
	if (role === 'client' && block.visibility !== 'client_write')
		return { status: 403, message: 'non puoi scrivere qui' };
	return { person, role, me: customerId(person) };
}

const authorOf = (who) => ({ id: who.me, name: who.person.name, email: who.person.email });

export function reviewRoutes(state) {
	// The module joins a company only where a suite seeds it (seedReviewModule):
	// other suites count the seed's modules.
	return async function handle(req, res, url, body) {
		const parts = url.pathname.split('/').slice(1).map(decodeURIComponent);
		const [app, area, co, inst, key, items, id, sub, name] = parts;
		if (app !== 'app' || area !== 'blocks' || items !== 'items') return false;
		const who = reviewAccess(state, req, co, inst, key);
		if (!who) return false;
		if (who.status) return (apiError(res, who.status, who.message), true);
		const path = `${co}/${inst}/${key}`;
		const list = state.blocks.items.get(path) ?? [];
		state.blocks.items.set(path, list);
		const now = nowSeconds(state);
		const at = new Date(now * 1000).toISOString();

		if (parts.length === 6 && req.method === 'POST') {
			const input = parseJson(body);
			if (!input || typeof input.data !== 'object' || input.data === null)
				return (apiError(res, 400, 'dati non validi'), true);
			if (typeof input.data.note !== 'string' || !input.data.note.trim())
				return (apiError(res, 400, 'la segnalazione è vuota'), true);
			const item = addItem(state, path, {
				data: {
					...input.data,
					status: 'open',
					resolution: null,
					replies: [],
					attachments: [],
					author: authorOf(who)
				},
				authorRole: who.role,
				authorCustomerId: who.role === 'admin' ? null : who.me
			});
			return (send(res, 200, { item }), true);
		}

		const item = list.find((i) => i.id === id);
		if (!item) return (apiError(res, 404, 'elemento non trovato'), true);

		if (parts.length === 7 && req.method === 'PATCH') {
			const input = parseJson(body);
			const action = input?.data?.action;
			if (typeof action !== 'string') return false;
			const text = typeof input.data.text === 'string' ? input.data.text.trim() : '';
			if (!ACTIONS.includes(action)) return (apiError(res, 400, 'azione sconosciuta'), true);
			if (
				(who.role === 'client' && TEAM_ACTIONS.includes(action)) ||
				(who.role === 'admin' && CLIENT_ACTIONS.includes(action))
			)
				return (apiError(res, 403, 'azione non permessa'), true);
			if ((action === 'reply' || action === 'reopen') && !text)
				return (apiError(res, 400, 'scrivi il testo'), true);
			const data = { ...item.data };
			const replies = Array.isArray(data.replies) ? [...data.replies] : [];
			if (text)
				replies.push({
					at,
					by: who.role === 'admin' ? 'quilo' : 'client',
					text,
					author: authorOf(who)
				});
			data.replies = replies;
			if (action === 'resolve' || action === 'reject') {
				data.status = action === 'resolve' ? 'resolved' : 'rejected';
				data.resolution = { at, text };
			} else if (action === 'reopen') data.status = 'open';
			else if (action === 'close' || action === 'verify') data.status = 'closed';
			item.data = data;
			item.updatedAt = Math.max(now, item.updatedAt + 1);
			return (send(res, 200, { item }), true);
		}

		if (parts.length === 9 && sub === 'attachments' && req.method === 'PUT') {
			if (!body?.length) return (apiError(res, 400, 'allegato vuoto'), true);
			state.blocks.attachments.set(`${path}/${id}/${name}`, {
				bytes: body,
				type: req.headers['content-type'] || 'image/png'
			});
			const data = { ...item.data };
			const names = Array.isArray(data.attachments) ? data.attachments : [];
			if (!names.includes(name)) data.attachments = [...names, name];
			const reply = /^r(\d+)-\d+$/.exec(name);
			if (reply && Array.isArray(data.replies) && data.replies[Number(reply[1])]) {
				const replies = [...data.replies];
				const entry = { ...replies[Number(reply[1])] };
				const images = Array.isArray(entry.images) ? entry.images : [];
				if (!images.includes(name)) entry.images = [...images, name];
				replies[Number(reply[1])] = entry;
				data.replies = replies;
			}
			item.data = data;
			item.updatedAt = Math.max(now, item.updatedAt + 1);
			return (send(res, 204), true);
		}
		return false;
	};
}
