// Random values and the code challenge of the sign-in request (PKCE, S256).

export function base64url(bytes: Uint8Array): string {
	let binary = '';
	for (const b of bytes) binary += String.fromCharCode(b);
	return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function randomText(byteCount: number): string {
	const bytes = new Uint8Array(byteCount);
	crypto.getRandomValues(bytes);
	return base64url(bytes);
}

export async function codeChallenge(verifier: string): Promise<string> {
	const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
	return base64url(new Uint8Array(digest));
}

/** The claims of an identity token (its middle part, base64url JSON); throws when it cannot be decoded. */
export function decodeIdToken(idToken: string): Record<string, unknown> {
	const middle = idToken.split('.')[1];
	if (!middle) throw new Error('no payload part');
	const padded = middle
		.replace(/-/g, '+')
		.replace(/_/g, '/')
		.padEnd(Math.ceil(middle.length / 4) * 4, '=');
	const bytes = Uint8Array.from(atob(padded), (c) => c.charCodeAt(0));
	const claims: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
	if (!claims || typeof claims !== 'object') throw new Error('payload is not an object');
	return claims as Record<string, unknown>;
}

export interface AuthorizeParams {
	authorizeUrl: string;
	clientId: string;
	redirectUri: string;
	state: string;
	nonce: string;
	challenge: string;
	acrValues?: string;
	loginHint?: string;
}

export function authorizationUrl(p: AuthorizeParams): string {
	const url = new URL(p.authorizeUrl);
	const pairs: Array<[string, string]> = [
		['scope', 'openid email customer-account-api:full'],
		['client_id', p.clientId],
		['response_type', 'code'],
		['redirect_uri', p.redirectUri],
		['state', p.state],
		['nonce', p.nonce],
		['code_challenge', p.challenge],
		['code_challenge_method', 'S256']
	];
	if (p.acrValues) pairs.push(['acr_values', p.acrValues]);
	if (p.loginHint) pairs.push(['login_hint', p.loginHint]);
	url.search = new URLSearchParams(pairs).toString();
	return url.href;
}
