// The account host: the authorisation page and the token endpoint (codes with
// PKCE S256, refresh tokens that rotate and are spent once used).
import { idToken, send, sha256b64url, token } from '../util.mjs';

const AUTHORIZE = '/authentication/oauth/authorize';
const TOKEN = '/authentication/oauth/token';

const escape = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function issueTokens(state, email, nonce) {
	const accessToken = token('at');
	const refreshToken = token('rt');
	state.accessTokens.set(accessToken, {
		email,
		expiresAt: Date.now() + state.tokenLifetime * 1000
	});
	state.refreshTokens.set(refreshToken, { email, spent: false });
	const answer = {
		access_token: accessToken,
		refresh_token: refreshToken,
		expires_in: state.tokenLifetime,
		token_type: 'Bearer'
	};
	if (nonce !== undefined) answer.id_token = idToken({ sub: email, email, nonce });
	return answer;
}

/** A code for an authorisation request that was received; answers the callback URL too. */
export function mintCode(state, authorization, email) {
	const code = token('code');
	state.codes.set(code, {
		email,
		clientId: authorization.client_id,
		redirectUri: authorization.redirect_uri,
		challenge: authorization.code_challenge,
		nonce: authorization.nonce,
		used: false
	});
	const callback = new URL(authorization.redirect_uri);
	callback.searchParams.set('code', code);
	callback.searchParams.set('state', authorization.state);
	return { code, state: authorization.state, callbackUrl: callback.href };
}

function authorizePage(params) {
	const hidden = Object.entries(params)
		.map(([k, v]) => `<input type="hidden" name="${escape(k)}" value="${escape(v)}">`)
		.join('');
	return `<!doctype html><html><head><meta charset="utf-8"><title>Accedi</title></head><body>
<form method="post" action="${AUTHORIZE}">${hidden}
<label>Email <input id="email" name="email" type="email" autocomplete="off"></label>
<button id="continue" type="submit">Continua</button>
<button id="deny" type="submit" name="deny" value="1">Annulla</button>
</form></body></html>`;
}

export function accountRoutes(state) {
	return async function handle(req, res, url, body) {
		if (url.pathname === AUTHORIZE && req.method === 'GET') {
			const params = Object.fromEntries(url.searchParams);
			state.authorizations.push(params);
			if (
				params.response_type !== 'code' ||
				params.code_challenge_method !== 'S256' ||
				!params.code_challenge
			) {
				send(res, 400, 'invalid authorization request');
				return true;
			}
			res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
			res.end(authorizePage(params));
			return true;
		}
		if (url.pathname === AUTHORIZE && req.method === 'POST') {
			const form = new URLSearchParams(body.toString('utf8'));
			const params = Object.fromEntries(form);
			const callback = new URL(params.redirect_uri);
			if (params.deny) {
				callback.searchParams.set('error', 'access_denied');
				callback.searchParams.set('state', params.state ?? '');
			} else {
				const minted = mintCode(state, params, params.email ?? '');
				callback.href = minted.callbackUrl;
			}
			res.writeHead(302, { Location: callback.href });
			res.end();
			return true;
		}
		if (url.pathname === TOKEN && req.method === 'POST') {
			const form = new URLSearchParams(body.toString('utf8'));
			const clientId = form.get('client_id');
			if (state.clientId && clientId !== state.clientId) {
				send(res, 401, { error: 'invalid_client', error_description: 'unknown client' });
				return true;
			}
			const grant = form.get('grant_type');
			if (grant === 'authorization_code') {
				const entry = state.codes.get(form.get('code') ?? '');
				if (!entry || entry.used) {
					send(res, 400, { error: 'invalid_grant', error_description: 'code unknown or used' });
					return true;
				}
				entry.used = true;
				if (entry.clientId !== clientId || entry.redirectUri !== form.get('redirect_uri')) {
					send(res, 400, {
						error: 'invalid_grant',
						error_description: 'client or redirect mismatch'
					});
					return true;
				}
				if (sha256b64url(form.get('code_verifier') ?? '') !== entry.challenge) {
					send(res, 400, { error: 'invalid_grant', error_description: 'code verifier mismatch' });
					return true;
				}
				send(res, 200, issueTokens(state, entry.email, entry.nonce));
				return true;
			}
			if (grant === 'refresh_token') {
				const entry = state.refreshTokens.get(form.get('refresh_token') ?? '');
				if (!entry || entry.spent) {
					send(res, 400, {
						error: 'invalid_grant',
						error_description: 'refresh token unknown or spent'
					});
					return true;
				}
				entry.spent = true;
				send(res, 200, issueTokens(state, entry.email, undefined));
				return true;
			}
			send(res, 400, { error: 'unsupported_grant_type' });
			return true;
		}
		return false;
	};
}

export { issueTokens };
