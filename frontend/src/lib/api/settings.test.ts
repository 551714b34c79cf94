import { describe, expect, it } from 'vitest';
import { movedOrigin } from './settings';

const origins = {
	'http://localhost:8787': 'http://127.0.0.1:41001',
	'https://localhost:8788/': 'https://127.0.0.1:41002'
};

describe('server origins moved for a browser test', () => {
	it.each([
		['the API origin', 'http://localhost:8787', 'http://127.0.0.1:41001'],
		[
			'a URL under the account host',
			'https://localhost:8788/account/customer/api/2026-10/graphql',
			'https://127.0.0.1:41002/account/customer/api/2026-10/graphql'
		],
		['another port stays', 'http://localhost:87870/app', 'http://localhost:87870/app'],
		['another scheme stays', 'https://localhost:8787/app', 'https://localhost:8787/app'],
		['with no map nothing moves', 'http://localhost:8787/app', 'http://localhost:8787/app', {}]
	])('%s', (_, url, want, map = origins) => {
		expect(movedOrigin(url, map)).toBe(want);
	});
});
