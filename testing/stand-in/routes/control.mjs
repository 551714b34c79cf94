// Test-control routes under "/__test": seed data, inject failures, read what
// was received, mint codes and sessions without the sign-in page.
import { parseJson, send } from '../util.mjs';
import { issueTokens, mintCode } from './account.mjs';

export function controlRoutes(state) {
	return async function handle(req, res, url, body) {
		if (!url.pathname.startsWith('/__test/')) return false;
		const what = url.pathname.slice('/__test/'.length);
		const input = parseJson(body) ?? {};
		const key = `${req.method} ${what}`;
		switch (key) {
			case 'POST reset':
				state.reset();
				return (send(res, 204), true);
			case 'GET seed':
				return (send(res, 200, state.seed), true);
			case 'PUT seed':
				state.seed = { people: input.people ?? [], companies: input.companies ?? [] };
				return (send(res, 204), true);
			case 'POST fail':
				// { method?, path, status?, body?, network?: true, delay?: ms, times? }
				if (typeof input.path !== 'string') return (send(res, 400, 'path needed'), true);
				state.failures.push(input);
				return (send(res, 204), true);
			case 'DELETE fail':
				state.failures = [];
				return (send(res, 204), true);
			case 'GET requests':
				return (send(res, 200, state.requests), true);
			case 'DELETE requests':
				state.requests = [];
				return (send(res, 204), true);
			case 'GET errors':
				return (send(res, 200, state.errorsReceived), true);
			case 'GET authorizations':
				return (send(res, 200, state.authorizations), true);
			case 'POST token-lifetime':
				state.tokenLifetime = Number(input.seconds);
				return (send(res, 204), true);
			case 'POST expire':
				for (const entry of state.accessTokens.values()) entry.expiresAt = 0;
				return (send(res, 204), true);
			case 'POST code': {
				// A code for the latest authorisation request (or the one with `state`).
				const list = state.authorizations.filter((a) => !input.state || a.state === input.state);
				const authorization = list.at(-1);
				if (!authorization) return (send(res, 404, 'no authorization request received'), true);
				return (
					send(res, 200, mintCode(state, authorization, input.email ?? 'anna@rossi.test')),
					true
				);
			}
			case 'POST session':
				// Tokens for a person, as the token endpoint would issue them.
				return (
					send(res, 200, issueTokens(state, input.email ?? 'anna@rossi.test', input.nonce)),
					true
				);
			default:
				return (send(res, 404, `no control route ${key}`), true);
		}
	};
}
