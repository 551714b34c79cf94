// The product API's routes for the archive screens: the module's terms that are
// always hidden from Claude, per company and module instance, for the client
// ("/app/archivio/<company>/<instance>/terms") and the team (the same path
// under "/app/admin/archivio/…"). GET answers { terms }, PUT stores the list
// exactly as sent and answers it. Seed `state.archiveTerms`, keyed
// "<company>/<instance>" as the path gives them; a key never seeded answers an
// empty list. Failures go through the server's injection ("/__test/fail").
import { apiError, bearerPerson, parseJson, send } from '../util.mjs';

export function archiveRoutes(state) {
	state.onReset(() => (state.archiveTerms = { '42/ar-1': ['Progetto Aurora'] }));
	return async function handle(req, res, url, body) {
		const match = /^\/app(?:\/admin)?\/archivio\/([^/]+)\/([^/]+)\/terms$/.exec(url.pathname);
		if (!match) return false;
		const person = bearerPerson(state, req);
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);
		const key = `${decodeURIComponent(match[1])}/${decodeURIComponent(match[2])}`;
		if (req.method === 'GET')
			return (send(res, 200, { terms: state.archiveTerms[key] ?? [] }), true);
		if (req.method === 'PUT') {
			const terms = parseJson(body)?.terms;
			if (!Array.isArray(terms) || terms.some((t) => typeof t !== 'string'))
				return (apiError(res, 400, 'elenco dei termini non valido'), true);
			// The server tidies the list: trimmed, no empty lines, no repeats.
			const stored = [...new Set(terms.map((t) => t.trim()).filter(Boolean))];
			state.archiveTerms[key] = stored;
			return (send(res, 200, { terms: stored }), true);
		}
		return (apiError(res, 405, 'metodo non ammesso'), true);
	};
}
