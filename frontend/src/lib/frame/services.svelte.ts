// The page's single instances: the account service with its token manager, the
// request functions and API objects, the sign-in state and the error reporter.
import { AccountService } from '$lib/account/account-service';
import { StoreRegistry } from '$lib/account/json-store';
import { AuthError, SignInFlow, type SignInStatus } from '$lib/account/sign-in';
import { actingAs } from '$lib/api/acting.svelte';
import { createAdminApi } from '$lib/api/admin-api';
import { createCustomerApi } from '$lib/api/customer-api';
import { createImagePreparation } from '$lib/api/prepare-image';
import { createRequester } from '$lib/api/request';
import { apiBase, callbackScheme, redirectUri, settings } from '$lib/api/settings';
import { app, invoke } from '$lib/shell';
import { texts } from '$lib/texts';
import { ErrorReporter } from './error-reporter';
import { appDataFiles, http, inShell, osText, signInWindow, tokenSecret } from './platform';

export const storeRegistry = new StoreRegistry(appDataFiles);

export const accountService = new AccountService({
	registry: storeRegistry,
	secret: tokenSecret,
	http,
	apiBase,
	accountOrigin: settings.accountOrigin,
	graphqlEndpoint: settings.graphqlEndpoint,
	clientId: settings.clientId,
	metafieldNamespace: settings.metafieldNamespace,
	actingHeaders: () => actingAs.headers(),
	replacePage: (path) => window.location.replace(path)
});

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

/** The sign-in state the "/login" page shows. */
class SignInState {
	status: SignInStatus = $state('idle');
	error: AuthError | null = $state(null);
	private readonly flow = new SignInFlow(
		{
			store: accountService.store,
			http,
			accountOrigin: settings.accountOrigin,
			clientId: settings.clientId,
			redirectUri: redirectUri(),
			callbackScheme: callbackScheme(),
			saveToken: (token) => accountService.saveToken(token),
			hasSession: () => accountService.hasSession(),
			openWindow: signInWindow.open,
			closeWindow: signInWindow.close
		},
		(flow) => {
			this.status = flow.status;
			this.error = flow.error;
		}
	);

	startLogin = () => this.flow.startLogin();
	handleCallback = (url: string) => this.flow.handleCallback(url);
	windowClosed = () => this.flow.windowClosed();
	cancel = () => this.flow.cancel();
	reset = () => this.flow.reset();
}

export const signIn = new SignInState();

export const errorReporter = new ErrorReporter({
	inShell,
	http,
	apiBase,
	accessToken: () => accountService.tokens.getAccessToken(),
	appVersion: () => app.version(),
	osText,
	location: () => window.location
});
