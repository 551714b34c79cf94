// The page's single instances: the account service with its token manager
// (session.svelte.ts), the request functions and API objects, the sign-in
// state and the error reporter.
import { actingAs } from '$lib/api/acting.svelte';
import { createAdminApi } from '$lib/api/admin-api';
import { createCustomerApi } from '$lib/api/customer-api';
import { createImagePreparation } from '$lib/api/prepare-image';
import { createRequester } from '$lib/api/request';
import { apiBase } from '$lib/api/settings';
import { invoke } from '$lib/shell';
import { texts } from '$lib/texts';
import { http, inShell } from './platform';
import { accountService } from './session.svelte';

export { accountService, errorReporter, signIn, storeRegistry } from './session.svelte';

const requester = createRequester({
	http,
	tokens: accountService.tokens,
	apiBase,
	actingHeaders: () => actingAs.headers()
});
export const apiRequest = requester.apiRequest;
export const adminRequest = requester.adminRequest;

export const images = createImagePreparation({
	inShell,
	imageSettings: (co) => customerApi.imageSettings(co),
	optimize: (bytes, maxSide, quality) =>
		invoke<ArrayBuffer>('optimize_image', bytes, {
			headers: { 'x-max-side': String(maxSide), 'x-quality': String(quality) }
		}),
	failedText: (detail) => texts.t.files.optimizeFailed(detail)
});
export const customerApi = createCustomerApi(requester, (co, file, skip) =>
	images.prepareImage(co, file, skip)
);
export const adminApi = createAdminApi(requester);
