// The product API's routes for the builder screens: the conventions Claude
// follows for each project type, "GET /app/conventions/<type>", answering
// { version, markdown }. Seed `state.conventions`, keyed by the type; a type
// that is not seeded answers 404. Failures go through the server's injection
// ("/__test/fail").
import { apiError, bearerPerson, send } from '../util.mjs';

const TYPES = [
	'webflow',
	'tarnwick_webflow',
	'astro',
	'tarnwick_astro',
	'sveltekit',
	'shopify',
	'hono',
	'void'
];

const sample = (type) => ({
	version: 3,
	markdown: `# Convenzioni Quilo: ${type}\n\nChiedi i requisiti con .quilo/ask.json, poi scrivi .quilo/result.json.\n`
});

export function builderRoutes(state) {
	state.onReset(() => {
		state.conventions = Object.fromEntries(TYPES.map((type) => [type, sample(type)]));
	});
	return async function handle(req, res, url) {
		const match = /^\/app\/conventions\/([^/]+)$/.exec(url.pathname);
		if (!match) return false;
		if (req.method !== 'GET') return (apiError(res, 405, 'metodo non ammesso'), true);
		if (!bearerPerson(state, req)) return (apiError(res, 401, 'sessione non valida'), true);
		const conventions = state.conventions[decodeURIComponent(match[1])];
		if (!conventions) return (apiError(res, 404, 'convenzioni non trovate per questo tipo'), true);
		return (send(res, 200, conventions), true);
	};
}
