// The page's sign-in and session: the account service with its token manager,
// the sign-in state and the error reporter. The sign-in page needs only these;
// the request functions and API objects are in services.svelte.ts.
import { AccountService } from '$lib/account/account-service';
import { StoreRegistry } from '$lib/account/json-store';
import { AuthError, SignInFlow, type SignInStatus } from '$lib/account/sign-in';
import { actingAs } from '$lib/api/acting.svelte';
import { apiBase, callbackScheme, redirectUri, settings } from '$lib/api/settings';
import { app } from '$lib/shell';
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
