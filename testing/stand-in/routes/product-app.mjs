// The product's API under "/app": who is signed in, the module list and the
// error reports. Later route families add their own files beside this one.
import { apiError, parseJson, send } from '../util.mjs';

const numeric = (id) => id.slice(id.lastIndexOf('/') + 1);

export function productRoutes(state) {
	return async function handle(req, res, url, body) {
		if (!url.pathname.startsWith('/app/')) return false;
		const path = url.pathname.slice('/app'.length);

		if (path === '/errors' && req.method === 'POST') {
			const report = parseJson(body);
			if (report === undefined) return (apiError(res, 400, 'not JSON'), true);
			state.errorsReceived.push({ report, authorization: req.headers.authorization ?? null });
			send(res, 204);
			return true;
		}

		const auth = req.headers.authorization ?? '';
		const person = auth.startsWith('Bearer ') ? state.bearer(auth.slice(7)) : null;
		if (!person) {
			apiError(res, 401, 'sessione non valida');
			return true;
		}

		if (path === '/me' && req.method === 'GET') {
			send(res, 200, {
				email: person.email,
				name: person.name,
				isAdmin: person.isAdmin,
				customerId: person.customerId ?? null
			});
			return true;
		}

		if (path === '/modules' && req.method === 'GET') {
			const actingAs = req.headers['x-quilo-as-client'];
			let ids = person.companies;
			if (actingAs) {
				if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
				ids = state.seed.companies.filter((c) => numeric(c.id) === actingAs).map((c) => c.id);
			}
			const companies = ids
				.map((id) => state.company(id))
				.filter(Boolean)
				.map((c) => ({ id: c.id, modules: c.modules }));
			send(res, 200, { companies });
			return true;
		}

		apiError(res, 404, `no route ${req.method} ${url.pathname}`);
		return true;
	};
}
