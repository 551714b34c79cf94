// The customer app's page-wide services, over the frame's request function.
import { createCallsApi } from '$lib/calls/calls-api';
import { desktopNotifications } from '$lib/calls/notifications.svelte';
import { apiRequest } from '$lib/frame/services.svelte';
import { texts } from '$lib/texts';
import { createLocaleSync, createProfileApi, OwnAvatar, PeopleDirectory } from './profile.svelte';
import { createRequestsApi } from './requests-api';
import { fetchTodo, TodoFeed } from './todo.svelte';
import { UnreadRequests } from './unread.svelte';

export { tutorials } from './tutorial-store';

export const requestsApi = createRequestsApi(apiRequest);
export const profileApi = createProfileApi(apiRequest);
export const callsApi = createCallsApi(apiRequest);
export const people = new PeopleDirectory(apiRequest);
export const ownAvatar = new OwnAvatar();
export const syncLocale = createLocaleSync(profileApi.update);

const notify = (title: string, body: string) => void desktopNotifications.send(title, body);

export const unreadRequests = new UnreadRequests({
	unread: () => requestsApi.unread(),
	notify,
	texts: () => texts.t.notify
});

export const todoFeed = new TodoFeed({
	load: (company) => fetchTodo(apiRequest, company),
	notify,
	questionTitle: () => texts.t.notify.newQuestion
});

/** The numeric id the product API's paths take: the part after the last "/". */
export { numericId } from '$lib/api/acting.svelte';
